#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "common/records.h"
#include "ui/preference_page.h"
#include "ui/quickset_page_texts.h"
#include "ui/quickset_rules.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace pellux {

// The Preference page (dialog 137): scan area, image type, resolution, file type, brightness
// and the quick sets, on the page's own copy of the preference record. The rules live in
// quickset_rules; this class only binds them to widgets.
class CPropDeviceSetting : public QWidget, public IPreferencePage {
public:
    CPropDeviceSetting(PreferencePageHost& host, QWidget* parent);
    ~CPropDeviceSetting() override;

    // IPreferencePage
    QWidget* widget() override { return this; }
    void collect(PreferenceRecord& out) override { out = *m_record; }

    // The User Define button's work: the Set paper size dialog, modal.
    void editUserDefinedSize();
    void save();
    void remove();

    const PreferenceRecord& record() const { return *m_record; }
    QComboBox* scanAreaCombo() const { return m_scanArea; }
    QPushButton* userDefineButton() const { return m_userDefine; }
    QComboBox* imageTypeCombo() const { return m_imageType; }
    QLabel* imageTypeLabel() const { return m_picture; }
    QComboBox* resolutionCombo() const { return m_resolution; }
    QComboBox* fileTypeCombo() const { return m_fileType; }
    QSlider* brightnessSlider() const { return m_brightness; }
    QComboBox* quickSetCombo() const { return m_quickSets; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    int imageTypeIconShown() const { return m_iconShown; }

private:
    const DiscoveryRecord& caps() const { return m_host.device().discovery; }
    ClientPrefBlock& current() { return m_record->profiles[0].settings; }
    void refresh();
    void refreshQuickSets(bool keepTypedName);
    void changed();
    void quickSetTyped(const QString& text);
    void warn(const std::string& text);

    PreferencePageHost& m_host;
    QuickSetPageTexts m_texts;
    std::unique_ptr<PreferenceRecord> m_record;
    bool m_updating = false;
    bool m_matched = false;
    QString m_acceptedName;
    int m_iconShown = -1;

    QComboBox* m_scanArea = nullptr;
    QPushButton* m_userDefine = nullptr;
    QComboBox* m_imageType = nullptr;
    QLabel* m_picture = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_fileType = nullptr;
    QSlider* m_brightness = nullptr;
    QLabel* m_level = nullptr;
    QComboBox* m_quickSets = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
};

}  // namespace pellux
