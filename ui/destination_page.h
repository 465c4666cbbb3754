/*
 * Declares the destination preference page as a Qt widget that is also an IPreferencePage, so the
 * dialog can embed it and later ask it for results through collect. The page keeps its own
 * PreferenceRecord, the scanner's DiscoveryRecord, the current Selection and the ScanProperties on
 * show, plus pointers to the two list widgets, the move and edit buttons and the Scan Property
 * controls. Its private slots name the steps the free functions in destination_page_rules.h
 * perform: listing, moving, adding, removing and resetting destinations.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/add_destination_dialog.h"
#include "ui/desktop_applications.h"
#include "ui/destination_page_rules.h"
#include "ui/destination_page_texts.h"
#include "ui/preference_page.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pellux {

// The Preferences page (dialog 210): the available and front-panel destination lists and the
// scan settings of the selected destination, on a private copy of the preference record.
class CPropDevicePreferencesApp : public QWidget, public IPreferencePage {
public:
    CPropDevicePreferencesApp(PreferencePageHost& host, QWidget* parent);
    ~CPropDevicePreferencesApp() override;

    // The page is its own widget, so the host embeds the object itself rather than a child.
    QWidget* widget() override { return this; }
    void collect(PreferenceRecord& out) override;

private:
    void rebuildLists();
    void listClicked(DestinationList list);
    void refreshControls();
    void clearScanProperties();
    DestinationEntry* selectedEntry();
    void toFrontPanel();
    void backToAvailable();
    void moveSelected(int direction);
    void addApplication();
    void addUserFolder();
    void addFromDialog(CAddApplicationDlg::Mode mode);
    void removeApplication();
    void resetToDefault();
    void browseSaveLocation();
    void editUserSize();
    void comboChanged(QComboBox* combo, int index);
    void selectSlots(DestinationList list, const std::vector<int>& slots);
    void tell(const std::string& message);
    QIcon iconFor(const ListRow& row) const;

    PreferencePageHost& m_host;
    std::unique_ptr<PreferenceRecord> m_record;
    DiscoveryRecord m_caps{};
    DestinationPageTexts m_texts;
    TemplateReader m_templates;
    std::string m_documentsDir;
    std::vector<DesktopApplication> m_applications;
    // The selection and the Scan Property contents use the Selection and ScanProperties types that
    // buttonStates and scanProperties work with.
    Selection m_selection;
    ScanProperties m_properties;
    bool m_filling = false;

    // Each control pointer starts null, so nothing can be touched through a dangling value before
    // the widgets are created.
    QListWidget* m_available = nullptr;
    QListWidget* m_front = nullptr;
    QPushButton* m_toFront = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QGroupBox* m_propertyGroup = nullptr;
    QLineEdit* m_saveLocation = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_size = nullptr;
    QPushButton* m_edit = nullptr;
    QComboBox* m_color = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_fileType = nullptr;
    QPushButton* m_default = nullptr;
};

// Builds the page and hands it back through the IPreferencePage interface only.
std::unique_ptr<IPreferencePage> createDestinationPage(PreferencePageHost& host, QWidget* parent);

}  // namespace pellux
