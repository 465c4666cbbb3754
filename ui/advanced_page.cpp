/*
 * Builds the Advanced page from a DeviceRecord: a read-only save-folder field with a Set Path
 * button, two naming-scheme radios with a file-name field, and an open-after-scan check box. The
 * widgets start from the record's values. User changes call the Context's setModified callback,
 * while setSavePath and setFileName only store and show a value. The file-name field keeps the
 * last accepted text in m_previousFileName, so fileNameEdited can run each edit through
 * filterFileName and put refused text back. chooseSavePath asks for a folder, then checks its
 * length and writability before taking it.
 */
#include "advanced_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/folders.h"
#include "platform/message_box.h"
#include "ui/device_info.h"
#include "ui/folder_chooser.h"
#include "ui/property_sheet_rules.h"

namespace pellux {

namespace {

// Decodes by the string's size rather than by a terminator, so embedded NUL bytes are kept.
QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

// The page texts are loaded once into m_texts, and every label, accessible name and message below
// is made from them.
CPropDeviceAdvanced::CPropDeviceAdvanced(const DeviceRecord& device, Context context,
                                         QWidget* parent)
    : QWidget(parent), m_texts(AdvancedPageTexts::load()), m_context(std::move(context)) {
    auto* pathGroup = new QGroupBox(local(m_texts.savePathTitle), this);
    m_path = new QLineEdit(pathGroup);
    m_path->setObjectName("savePath");
    m_path->setReadOnly(true);
    m_path->setAccessibleName(local(m_texts.savePathTitle));
    m_setPath = new QPushButton(local(m_texts.setPathButton), pathGroup);
    m_setPath->setObjectName("setPath");
    m_setPath->setAccessibleName(local(m_texts.setPathButton));
    connect(m_setPath, &QPushButton::clicked, this, [this] { chooseSavePath(); });
    auto* pathLayout = new QHBoxLayout(pathGroup);
    pathLayout->addWidget(m_path, 1);
    pathLayout->addWidget(m_setPath);
    // fieldText reads the record's fixed-size saveFolder bounded by kSavePathBytes. Going through
    // setSavePath makes m_savePath and the shown text agree from the start, without marking the
    // page modified.
    setSavePath(fieldText(device.saveFolder, kSavePathBytes));

    auto* schemeGroup = new QGroupBox(local(m_texts.schemeTitle), this);
    auto* radios = new QButtonGroup(this);
    const std::string* labels[] = {&m_texts.scheme0, &m_texts.scheme1};
    // Each button's id in the group equals its array index, which is also the value scheme()
    // returns and namingScheme stores.
    for (int i = 0; i < 2; ++i) {
        const QString label = local(schemeLabel(*labels[i]));
        m_schemes[i] = new QRadioButton(label, schemeGroup);
        m_schemes[i]->setObjectName(QStringLiteral("scheme%1").arg(i));
        m_schemes[i]->setAccessibleName(label);
        radios->addButton(m_schemes[i], i);
    }
    // A stored value above 1 checks neither radio, and scheme() then returns -1.
    if (device.namingScheme <= 1)
        m_schemes[device.namingScheme]->setChecked(true);
    // idToggled fires both for the button turned off and for the one turned on; reacting only to
    // the turned-on one marks the page modified once per switch.
    connect(radios, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            m_context.setModified();
    });
    const QString fileLabel = local(m_texts.fileNameLabel);
    m_fileName = new QLineEdit(schemeGroup);
    m_fileName->setObjectName("fileName");
    m_fileName->setAccessibleName(fileLabel);
    // This runs before the textChanged connection below, so loading the stored prefix neither runs
    // the filter nor marks the page modified.
    setFileName(fieldText(device.filePrefix, kFileNameBytes));
    // Every change is filtered, also one made through the accessibility interface.
    connect(m_fileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { fileNameEdited(t); });
    auto* label = new QLabel(fileLabel + ":", schemeGroup);
    label->setBuddy(m_fileName);
    auto* schemeLayout = new QGridLayout(schemeGroup);
    schemeLayout->addWidget(m_schemes[0], 0, 0, 1, 2);
    schemeLayout->addWidget(m_schemes[1], 1, 0, 1, 2);
    schemeLayout->addWidget(label, 2, 0);
    schemeLayout->addWidget(m_fileName, 2, 1);
    schemeLayout->setColumnStretch(1, 1);

    // The check box text depends on the Context's destinationPage flag; the stored value is read
    // and shown the same way in both cases.
    const QString sendText = local(m_context.destinationPage ? m_texts.sendImmediatelyDestinations
                                                             : m_texts.sendImmediately);
    m_send = new QCheckBox(sendText, this);
    m_send->setObjectName("sendImmediately");
    m_send->setAccessibleName(sendText);
    // Any nonzero openAfterScan counts as checked.
    m_send->setChecked(device.openAfterScan != 0);
    connect(m_send, &QCheckBox::toggled, this, [this] { m_context.setModified(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathGroup);
    layout->addWidget(schemeGroup);
    layout->addWidget(m_send);
    layout->addStretch(1);
}

std::string CPropDeviceAdvanced::fileName() const {
    return m_fileName->text().toUtf8().toStdString();
}

// The button group is exclusive, so at most one radio is checked; the loop returns its index.
int CPropDeviceAdvanced::scheme() const {
    for (int i = 0; i < 2; ++i) {
        if (m_schemes[i]->isChecked())
            return i;
    }
    return -1;
}

bool CPropDeviceAdvanced::sendImmediately() const {
    return m_send->isChecked();
}

void CPropDeviceAdvanced::setSavePath(const std::string& path) {
    m_savePath = path;
    m_path->setText(local(path));
    m_path->setCursorPosition(0);
}

// m_previousFileName is set before setText, so the textChanged that setText emits finds equal text
// and returns at once, without filtering or marking the page modified.
void CPropDeviceAdvanced::setFileName(const std::string& name) {
    m_previousFileName = name;
    m_fileName->setText(local(name));
}

// Runs on every textChanged. The proposed text is compared with the last accepted text, and
// filterFileName then judges the step from one to the other.
void CPropDeviceAdvanced::fileNameEdited(const QString& text) {
    const std::string proposed = text.toUtf8().toStdString();
    if (proposed == m_previousFileName)
        return;  // a text put back
    const EditResult result = filterFileName(m_previousFileName, proposed);
    if (result.refused) {
        const int cursor = m_fileName->cursorPosition();
        // Putting the old text back emits textChanged again; that nested call matches
        // m_previousFileName and returns at its first check, so it goes no deeper.
        m_fileName->setText(local(m_previousFileName));
        // The cursor steps back one place to make up for the refused character, clamped at 0. For
        // example, a refusal with the cursor at 5 leaves it at 4.
        m_fileName->setCursorPosition(std::max(0, cursor - 1));
        return;
    }
    // Only a result that differs from the last accepted text is remembered and marks the page
    // modified.
    if (result.text != m_previousFileName) {
        m_previousFileName = result.text;
        m_context.setModified();
    }
}

// Opens the folder chooser at the current save folder, using the page's message title and flags
// for any question the chooser asks.
void CPropDeviceAdvanced::chooseSavePath() {
    FolderRequest request;
    request.title = m_texts.folderDialogTitle;
    request.startFolder = m_savePath;
    request.invalidPathQuestion = m_texts.invalidPath;
    request.messageTitle = m_context.messageTitle;
    request.messageFlags = m_context.messageFlags;
    const std::optional<std::string> chosen = chooseFolder(window(), request);
    if (!chosen)
        return;
    // The chosen folder is given its trailing-slash form before it is compared and stored.
    const std::string folder = folderWithSlash(*chosen);
    // Folder names on Linux differ by case, so only the very same text counts as unchanged.
    if (folder == m_savePath)
        return;
    // A folder too long for the record's field, or one that is not writable, gets a warning, and
    // the previous path stays.
    if (!folderFits(folder) || !platform::folderIsWritable(folder)) {
        platform::messageBox(unusableFolderMessage(folder, m_texts), m_context.messageTitle,
                             platform::MB_ICONWARNING | m_context.messageFlags);
        return;
    }
    setSavePath(folder);
    m_context.setModified();
}

}  // namespace pellux
