#include "about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/text.h"
#include "platform/launcher.h"
#include "ui/icons.h"

namespace pellux {

namespace {

QString about(const char* key, const char* builtIn) {
    return QString::fromLocal8Bit(text(TextModule::UI, "AboutBox", key, builtIn).c_str());
}

// The prefix must be given in lower case, since only the characters of s are folded; a text
// shorter than the prefix never matches.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    const std::string p(prefix);
    if (s.size() < p.size())
        return false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != p[i])
            return false;
    }
    return true;
}

}  // namespace

std::string CAboutBox::versionNumber() {
    return text(TextModule::UIVersion, "Common", "VersionNo", "0.11");
}

std::string CAboutBox::webAddress() {
    const std::string url = text(TextModule::UIVersion, "Common", "WebURL_S", "");
    if (startsWithNoCase(url, "https://") || startsWithNoCase(url, "http://"))
        return url;
    return {};
}

CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(about("Title", "About Pellux"));
    if (rightToLeft(TextModule::UI, "MainView", "RTLUI"))
        setLayoutDirection(Qt::RightToLeft);

    auto* logo = new QLabel(this);
    logo->setPixmap(logoPicture());
    auto* product = new QLabel(about("ProductName", "Korvane Pellux Manager"), this);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    m_version = new QLabel(
        about("VersionText", "Version") + " " + QString::fromLocal8Bit(versionNumber().c_str()),
        this);
    auto* copyright =
        new QLabel(about("Copyright", "Copyright (C) Korvane. All rights reserved."), this);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(about("OKButton", "OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    m_web = buttons->addButton(about("WebButton", "Web Site..."), QDialogButtonBox::ActionRole);
    const std::string url = webAddress();
    m_web->setEnabled(!url.empty());
    // The lambda captures its own copy of url, so the address stays usable after the constructor
    // returns.
    connect(m_web, &QPushButton::clicked, this, [url] { platform::openWithAssociation(url); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(m_version);
    texts->addWidget(copyright);
    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Fixing the size to the hint makes the dialog unresizable at the size its layout asks for.
    setFixedSize(sizeHint());
}

void CAboutBox::runModal() {
    exec();
}

void CAboutBox::bringToFront() {
    raise();
    activateWindow();
}

}  // namespace pellux
