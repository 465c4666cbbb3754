/*
 * Declares the device property sheet, which plays three roles. It is the IDevicePropSheet the
 * caller drives, the QDialog the user sees, and, privately, the PreferencePageHost its preference
 * page calls back. The getters expose the built widgets. The tabs and buttons exist once the
 * constructor has run, and the pages once initialise has run; until then they are null.
 */
#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "common/records.h"
#include "ui/dialog_factory.h"
#include "ui/dialog_interfaces.h"
#include "ui/preference_page.h"
#include "ui/property_sheet_texts.h"

class QPushButton;
class QTabWidget;

namespace pellux {

class CPropDeviceAdvanced;
class CPropDeviceGeneral;
class CPropDevicePort;

// The device property sheet: General, Port and Advanced pages and one preference page, on
// private copies of the device's records. Apply and OK hand what changed to the document.
class CDevicePropSheet : public QDialog, public IDevicePropSheet, private PreferencePageHost {
public:
    CDevicePropSheet(const DialogContext& context, const std::string& title);
    ~CDevicePropSheet() override;

    // IDevicePropSheet
    void setMessageTitle(const std::string& title) override;
    void initialise(const DeviceRecord& device, const PreferenceRecord& preference,
                    int startMode) override;
    bool runModal() override;
    void bringToFront() override;
    int32_t deviceIndex() const override { return m_device.index; }
    uint32_t deviceAddress() const override { return m_device.discovery.address; }
    void setNewAddress(uint32_t address) override;
    void setNewStatus(int32_t state) override;
    void setDeviceIndex(int32_t index) override;
    bool collectDeviceRecord(DeviceRecord& out) override;
    bool collectPreferenceRecord(PreferenceRecord& out) override;

    // The Apply button's work.
    void apply();

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }
    CPropDeviceGeneral* generalPage() const { return m_general; }
    CPropDevicePort* portPage() const { return m_port; }
    CPropDeviceAdvanced* advancedPage() const { return m_advanced; }
    IPreferencePage* preferencePage() const { return m_preferencePage.get(); }
    bool destinationPage() const { return m_destinationPage; }

private:
    // PreferencePageHost
    const DeviceRecord& device() const override { return m_device; }
    const PreferenceRecord& preference() const override { return *m_preference; }
    const std::string& messageTitle() const override { return m_messageTitle; }
    uint32_t messageFlags() const override;
    void setModified() override;
    // The const_cast lets a const accessor hand the sheet out as the parent for the page's
    // dialogs.
    QWidget* dialogParent() const override { return const_cast<CDevicePropSheet*>(this); }

    void placeButtons();
    void setUnmodified();
    // A negative index, set through setDeviceIndex, marks a device removed while the sheet is
    // open. Both collects then return false, and Apply only warns.
    bool deviceGone() const { return m_device.index < 0; }
    void tellDeviceGone();

    DialogContext m_context;
    PropertySheetTexts m_texts;
    std::string m_messageTitle;
    // The private copy the pages read. It changes through initialise, the setters and a
    // collectDeviceRecord that found changes.
    DeviceRecord m_device{};
    // Compared with memcmp against the page's edited copy, which is why the constructor zeroes it
    // first.
    std::unique_ptr<PreferenceRecord> m_preference;
    bool m_destinationPage = false;
    int m_startMode = kStartProperty;
    // Set once the removed-device warning has been shown.
    bool m_goneShown = false;

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    CPropDeviceGeneral* m_general = nullptr;
    CPropDevicePort* m_port = nullptr;
    CPropDeviceAdvanced* m_advanced = nullptr;
    std::unique_ptr<IPreferencePage> m_preferencePage;
    // Stays -1 until a preference page with a widget is added as a tab.
    int m_preferenceTab = -1;
};

}  // namespace pellux
