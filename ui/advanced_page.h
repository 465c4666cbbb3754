#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "common/records.h"
#include "ui/property_sheet_texts.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pellux {

// The Advanced page: where scans are saved, under which names, and whether the default
// application opens them at once.
class CPropDeviceAdvanced : public QWidget {
public:
    struct Context {
        bool destinationPage = false;
        std::string messageTitle;
        uint32_t messageFlags = 0;
        std::function<void()> setModified;
    };
    CPropDeviceAdvanced(const DeviceRecord& device, Context context, QWidget* parent = nullptr);

    std::string savePath() const { return m_savePath; }
    std::string fileName() const;
    int scheme() const;  // 0, 1, or -1 when neither is checked
    bool sendImmediately() const;
    // Put stored values back without marking the page modified.
    void setSavePath(const std::string& path);
    void setFileName(const std::string& name);

    // Set Path: the folder chooser, then the probe of the chosen folder.
    void chooseSavePath();

    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* setPathButton() const { return m_setPath; }
    QRadioButton* schemeRadio(int scheme) const { return m_schemes[scheme]; }
    QLineEdit* fileNameEdit() const { return m_fileName; }
    QCheckBox* sendImmediatelyBox() const { return m_send; }

private:
    void fileNameEdited(const QString& text);

    AdvancedPageTexts m_texts;
    Context m_context;
    std::string m_savePath;
    std::string m_previousFileName;
    QLineEdit* m_path = nullptr;
    QPushButton* m_setPath = nullptr;
    QRadioButton* m_schemes[2] = {};
    QLineEdit* m_fileName = nullptr;
    QCheckBox* m_send = nullptr;
};

}  // namespace pellux
