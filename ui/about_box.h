#pragma once

#include <string>

#include <QDialog>

#include "ui/dialog_interfaces.h"

class QPushButton;
class QLabel;

namespace pellux {

// The About box: product name, version from PXClient.dat and a button to the maker's site.
class CAboutBox : public QDialog, public IAboutBox {
public:
    explicit CAboutBox(QWidget* parent);

    void runModal() override;
    void bringToFront() override;

    // The web address the web button opens, or empty when it is disabled: only http and https
    // addresses are opened, since the value comes from a file and goes to the desktop's opener.
    static std::string webAddress();
    static std::string versionNumber();

    QPushButton* webButton() const { return m_web; }
    QLabel* versionLabel() const { return m_version; }

private:
    QPushButton* m_web = nullptr;
    QLabel* m_version = nullptr;
};

}  // namespace pellux
