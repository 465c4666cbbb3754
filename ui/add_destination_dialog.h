#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "ui/desktop_applications.h"
#include "ui/destination_page_texts.h"

class QLineEdit;
class QListWidget;

namespace pellux {

// The Add Application / Add User Folder dialog (dialog 211): a name and a location. An
// application is picked from the installed ones or browsed for as an executable file; a
// folder comes from the folder chooser and must accept a test file.
class CAddApplicationDlg : public QDialog {
public:
    enum class Mode { Application, UserFolder };

    CAddApplicationDlg(Mode mode, const DestinationPageTexts& texts,
                       const std::vector<DesktopApplication>& applications,
                       const std::string& messageTitle, uint32_t messageFlags, QWidget* parent);

    std::string name() const;
    // The program, or the folder ending in '/'.
    std::string location() const;

    void accept() override;

private:
    void nameEdited(const QString& text);
    void browse();
    void applicationChosen();
    // The location as it is stored, or a message why it cannot be used.
    bool checkLocation(std::string& location);

    Mode m_mode;
    const DestinationPageTexts& m_texts;
    const std::vector<DesktopApplication>& m_applications;
    std::string m_messageTitle;
    uint32_t m_messageFlags;
    std::string m_previousName;
    std::string m_location;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_locationEdit = nullptr;
    QListWidget* m_installed = nullptr;
};

}  // namespace pellux
