/*
 * Runs the dialog that adds an application or a user folder as a destination. In Application mode
 * it lists the desktop's installed applications, and picking one fills the location with its
 * program and the name with its filtered name. In UserFolder mode Browse opens the folder chooser.
 * Each change to the name passes through filterDestinationName, with m_previousName holding the
 * last accepted text. On OK, checkAddDialog first tests for empty fields, then checkLocation
 * resolves and validates the location, and only a location that passes is stored for location();
 * each failure shows a warning and keeps the dialog open.
 */
#include "add_destination_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "ui/destination_page_rules.h"
#include "ui/folder_chooser.h"
#include "ui/property_sheet_rules.h"

namespace pellux {

namespace {

// Converts UTF-8 bytes using the string's exact length.
QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// The longest path a destination entry can hold with its terminator.
constexpr size_t kMaxPathBytes = sizeof(DestinationEntry{}.applicationPath) - 1;

}  // namespace

// m_texts and m_applications are kept as references, so both must outlive the dialog.
CAddApplicationDlg::CAddApplicationDlg(Mode mode, const DestinationPageTexts& texts,
                                       const std::vector<DesktopApplication>& applications,
                                       const std::string& messageTitle, uint32_t messageFlags,
                                       QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_texts(texts),
      m_applications(applications),
      m_messageTitle(messageTitle),
      m_messageFlags(messageFlags) {
    const bool app = mode == Mode::Application;
    setObjectName(app ? "addApplicationDialog" : "addUserFolderDialog");
    setWindowTitle(local(app ? texts.addApplicationTitle : texts.addUserFolderTitle));
    // The caller's message-box flags also set the layout direction, so the dialog and its warnings
    // read the same way.
    if (messageFlags & platform::MB_RTLREADING)
        setLayoutDirection(Qt::RightToLeft);

    const QString nameText = local(app ? texts.applicationName : texts.folderName);
    const QString locationText = local(app ? texts.applicationLocation : texts.folderLocation);
    m_name = new QLineEdit(this);
    m_name->setObjectName("name");
    m_name->setAccessibleName(nameText);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) { nameEdited(t); });
    m_locationEdit = new QLineEdit(this);
    m_locationEdit->setObjectName("location");
    m_locationEdit->setAccessibleName(locationText);
    auto* browse = new QPushButton(local(app ? texts.browseProgram : texts.browse), this);
    browse->setObjectName("browse");
    browse->setAccessibleName(browse->text());
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });

    auto* layout = new QGridLayout(this);
    int row = 0;
    if (app) {
        auto* label = new QLabel(local(texts.installedApplications) + ":", this);
        m_installed = new QListWidget(this);
        m_installed->setObjectName("installedApplications");
        m_installed->setAccessibleName(local(texts.installedApplications));
        m_installed->setIconSize(QSize(24, 24));
        label->setBuddy(m_installed);
        for (const DesktopApplication& a : applications) {
            // An icon name beginning with '/' is loaded as a file and any other name as a theme
            // icon; if neither loads, the generic file icon is used.
            QIcon icon =
                a.icon.starts_with('/') ? QIcon(local(a.icon)) : QIcon::fromTheme(local(a.icon));
            if (icon.isNull())
                icon = style()->standardIcon(QStyle::SP_FileIcon);
            auto* item = new QListWidgetItem(icon, local(a.name), m_installed);
            item->setToolTip(local(a.program));
        }
        connect(m_installed, &QListWidget::currentRowChanged, this,
                [this] { applicationChosen(); });
        // The label and the list span all three columns above the name row; in folder mode row
        // stays 0, so the name row comes first.
        layout->addWidget(label, row++, 0, 1, 3);
        layout->addWidget(m_installed, row++, 0, 1, 3);
    }
    auto* nameLabel = new QLabel(nameText + ":", this);
    nameLabel->setBuddy(m_name);
    auto* locationLabel = new QLabel(locationText + ":", this);
    locationLabel->setBuddy(m_locationEdit);
    layout->addWidget(nameLabel, row, 0);
    layout->addWidget(m_name, row++, 1, 1, 2);
    layout->addWidget(locationLabel, row, 0);
    layout->addWidget(m_locationEdit, row, 1);
    layout->addWidget(browse, row++, 2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(local(texts.okButton), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(local(texts.cancelButton), QDialogButtonBox::RejectRole);
    ok->setAccessibleName(ok->text());
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddApplicationDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, row, 0, 1, 3);
    // With the list the dialog opens at 460 x 420, without it at 420 x 120.
    resize(app ? 460 : 420, app ? 420 : 120);
    // The name comes first: a list that took the focus would pick its first application.
    m_name->setFocus();
}

std::string CAddApplicationDlg::name() const {
    return utf8(m_name->text());
}

std::string CAddApplicationDlg::location() const {
    return m_location;
}

// Runs on every textChanged, including the one its own setText triggers.
void CAddApplicationDlg::nameEdited(const QString& text) {
    const std::string proposed = utf8(text);
    if (proposed == m_previousName)
        return;  // a text put back
    // m_previousName takes the filtered text, so the textChanged caused by the setText below finds
    // no change and returns early.
    const NameEdit result = filterDestinationName(m_previousName, proposed);
    m_previousName = result.text;
    if (result.text != proposed) {
        const int cursor = m_name->cursorPosition();
        m_name->setText(local(result.text));
        // A refused keystroke moves the caret back one place to where the refused character was
        // typed, e.g. from 5 to 4, and never below 0.
        m_name->setCursorPosition(std::max(0, cursor - (result.refused ? 1 : 0)));
    }
}

// Fires on currentRowChanged; a row of -1 or one beyond the application vector is ignored.
void CAddApplicationDlg::applicationChosen() {
    const int row = m_installed->currentRow();
    if (row < 0 || size_t(row) >= m_applications.size())
        return;
    const DesktopApplication& a = m_applications[size_t(row)];
    m_locationEdit->setText(local(a.program));
    // The desktop's name, as far as the panel can show it.
    m_previousName.clear();
    // Clearing m_previousName makes the next nameEdited compare against an empty text rather than
    // the name typed before. The desktop name is cut to kDestinationNameChars bytes before it is
    // filtered.
    m_name->setText(local(filterDestinationName("", a.name.substr(0, kDestinationNameChars)).text));
}

// Application mode picks a file starting in /usr/bin, refuses one that is not executable, and
// clears the name, unlike a list choice, which fills it. Folder mode starts the chooser from the
// typed location and shows the result only if it passes checkLocation.
void CAddApplicationDlg::browse() {
    if (m_mode == Mode::Application) {
        const QString chosen =
            QFileDialog::getOpenFileName(this, local(m_texts.addApplicationTitle),
                                         QStringLiteral("/usr/bin"), local(m_texts.programFilter));
        if (chosen.isEmpty())
            return;
        if (!isExecutableProgram(utf8(chosen))) {
            platform::messageBox(m_texts.notExecutable, m_messageTitle,
                                 platform::MB_ICONWARNING | m_messageFlags);
            return;
        }
        m_locationEdit->setText(chosen);
        m_name->clear();
        return;
    }
    FolderRequest request;
    request.title = m_texts.folderDialogTitle;
    request.startFolder = utf8(m_locationEdit->text());
    request.invalidPathQuestion = m_texts.invalidPath;
    request.messageTitle = m_messageTitle;
    request.messageFlags = m_messageFlags;
    const std::optional<std::string> chosen = chooseFolder(this, request);
    if (!chosen)
        return;
    std::string folder = folderWithSlash(*chosen);
    if (checkLocation(folder))
        m_locationEdit->setText(local(folder));
}

// Rewrites location in place to the stored form and returns whether it is usable. The stored form
// must fit kMaxPathBytes, which is the entry's field less its terminator. A program must also be
// executable, and a folder writable. A failed check shows a warning and returns false.
bool CAddApplicationDlg::checkLocation(std::string& location) {
    if (m_mode == Mode::Application) {
        // A bare name such as "gimp" is resolved through findOnPath, while "./gimp" contains '/'
        // and is used as given.
        if (location.find('/') == std::string::npos)
            location = platform::findOnPath(location);
        if (location.size() > kMaxPathBytes || !isExecutableProgram(location)) {
            platform::messageBox(m_texts.notExecutable, m_messageTitle,
                                 platform::MB_ICONWARNING | m_messageFlags);
            return false;
        }
        return true;
    }
    location = folderWithSlash(location);
    // The warning quotes the rejected folder, already given its trailing slash, between the two
    // text halves.
    if (location.size() > kMaxPathBytes || !platform::folderIsWritable(location)) {
        platform::messageBox(
            m_texts.unusableFolder1 + "\"" + location + "\".\n" + m_texts.unusableFolder2,
            m_messageTitle, platform::MB_ICONWARNING | m_messageFlags);
        return false;
    }
    return true;
}

// The button box's accepted signal is connected here. Each failed check returns without calling
// QDialog::accept, which keeps the dialog open with the focus on the field to correct.
void CAddApplicationDlg::accept() {
    // Only the location is trimmed of surrounding whitespace; the name goes to checkAddDialog as
    // typed.
    std::string location = utf8(m_locationEdit->text().trimmed());
    switch (checkAddDialog(name(), location)) {
        case AddDialogCheck::NameEmpty:
            platform::messageBox(m_texts.nameEmpty, m_messageTitle,
                                 platform::MB_ICONWARNING | m_messageFlags);
            m_name->setFocus();
            return;
        case AddDialogCheck::LocationEmpty:
            platform::messageBox(m_texts.locationEmpty, m_messageTitle,
                                 platform::MB_ICONWARNING | m_messageFlags);
            m_locationEdit->setFocus();
            return;
        case AddDialogCheck::Ok:
            break;
    }
    // A typed location is checked as a chosen one would be.
    if (!checkLocation(location))
        return;
    // m_location is set only on success, so location() stays empty until OK has been accepted.
    m_location = location;
    QDialog::accept();
}

}  // namespace pellux
