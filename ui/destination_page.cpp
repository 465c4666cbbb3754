/*
 * Builds the destinations page of the preference sheet: two lists of scan destinations (available
 * and front panel) with move, order, add and remove buttons, and a group of scan settings for the
 * one selected destination. All edits work on a private copy of the host's PreferenceRecord, and
 * collect passes that copy through handBack and returns it. Rule functions decide what each row,
 * button and setting shows, and they carry out the moves. After each list change the page rebuilds
 * both lists, and refreshControls refills the settings from the selected entry. m_filling stops
 * signals raised while widgets are being filled from acting as user input.
 */
#include "destination_page.h"

#include <algorithm>
#include <cstring>

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "ui/folder_chooser.h"
#include "ui/paper_size_dialog.h"
#include "ui/property_sheet_rules.h"

namespace pellux {

namespace {

// Decodes by the string's size rather than by a terminator, so embedded NUL bytes are kept.
QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

constexpr int kListIconSize = 16;

// With autoDefault off, these buttons do not become the dialog's default button when they take
// focus.
QPushButton* button(const QString& text, const char* objectName, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    return b;
}

// These buttons show only an icon, so the name goes to the accessible name and the tooltip.
QPushButton* arrowButton(QStyle::StandardPixmap pixmap, const std::string& name,
                         const char* objectName, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setIcon(parent->style()->standardIcon(pixmap));
    b->setAccessibleName(local(name));
    b->setToolTip(local(name));
    b->setAutoDefault(false);
    return b;
}

// Extended selection lets several rows be picked with Shift and Ctrl. rebuildLists stores each
// row's slot under Qt::UserRole.
QListWidget* destinationList(const std::string& name, const char* objectName, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(local(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(kListIconSize, kListIconSize));
    return list;
}

}  // namespace

// The record is copied from the host, so nothing reaches the host until collect is called.
// Settings templates are read from pellux.ini beside the executable, and the installed
// applications are scanned once here for icons and for the add dialog.
CPropDevicePreferencesApp::CPropDevicePreferencesApp(PreferencePageHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_record(std::make_unique<PreferenceRecord>(host.preference())),
      m_caps(host.device().discovery),
      m_texts(DestinationPageTexts::load()),
      m_templates(settingsFileReader(platform::executableDir() + "/pellux.ini")),
      m_documentsDir(folderWithSlash(platform::documentsDir())),
      m_applications(installedApplications(applicationFolders())) {
    setObjectName("destinationPage");

    auto* destinations = new QGroupBox(local(m_texts.scanDestinationTitle), this);
    m_available = destinationList(m_texts.availableList, "availableList", destinations);
    m_front = destinationList(m_texts.frontPanelList, "frontPanelList", destinations);
    auto* availableLabel = new QLabel(local(m_texts.availableList), destinations);
    availableLabel->setBuddy(m_available);
    auto* frontLabel = new QLabel(local(m_texts.frontPanelList), destinations);
    frontLabel->setBuddy(m_front);
    // Forward and back arrows turn with the reading direction, as the lists do.
    m_toFront = arrowButton(QStyle::SP_ArrowForward, m_texts.toFrontPanel, "toFrontPanel", this);
    m_back = arrowButton(QStyle::SP_ArrowBack, m_texts.back, "backToAvailable", this);
    m_up = arrowButton(QStyle::SP_ArrowUp, m_texts.up, "moveUp", this);
    m_down = arrowButton(QStyle::SP_ArrowDown, m_texts.down, "moveDown", this);
    m_add = button(local(m_texts.addApplication), "addApplication", destinations);
    m_remove = button(local(m_texts.removeApplication), "removeApplication", destinations);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(m_toFront);
    arrows->addWidget(m_back);
    arrows->addSpacing(12);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    arrows->addStretch(1);
    auto* listLayout = new QGridLayout(destinations);
    listLayout->addWidget(availableLabel, 0, 0);
    listLayout->addWidget(frontLabel, 0, 2);
    listLayout->addWidget(m_available, 1, 0);
    listLayout->addLayout(arrows, 1, 1);
    listLayout->addWidget(m_front, 1, 2);
    auto* addRemove = new QHBoxLayout;
    addRemove->addWidget(m_add);
    addRemove->addWidget(m_remove);
    addRemove->addStretch(1);
    listLayout->addLayout(addRemove, 2, 0, 1, 3);
    listLayout->setColumnStretch(0, 1);
    listLayout->setColumnStretch(2, 1);

    m_propertyGroup = new QGroupBox(local(m_texts.scanPropertyTitle), this);
    // Each combo reports only user activations (activated, not currentIndexChanged), so refilling
    // a combo in refreshControls does not call comboChanged.
    auto combo = [&](const std::string& name, const char* objectName) {
        auto* c = new QComboBox(m_propertyGroup);
        c->setObjectName(objectName);
        c->setAccessibleName(local(name));
        connect(c, &QComboBox::activated, this, [this, c](int index) { comboChanged(c, index); });
        return c;
    };
    m_saveLocation = new QLineEdit(m_propertyGroup);
    m_saveLocation->setObjectName("saveLocation");
    m_saveLocation->setReadOnly(true);
    m_saveLocation->setAccessibleName(local(m_texts.saveLocation));
    m_browse = button(local(m_texts.browse), "browseSaveLocation", m_propertyGroup);
    m_size = combo(m_texts.scanSize, "scanSize");
    m_edit = button(local(m_texts.edit), "editSize", m_propertyGroup);
    m_color = combo(m_texts.scanColor, "scanColor");
    m_resolution = combo(m_texts.resolution, "resolution");
    m_fileType = combo(m_texts.fileType, "fileType");
    m_default = button(local(m_texts.defaultButton), "default", m_propertyGroup);

    auto* grid = new QGridLayout(m_propertyGroup);
    auto label = [&](const std::string& text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(local(text) + ":", m_propertyGroup);
        l->setBuddy(buddy);
        grid->addWidget(l, row, column);
    };
    // One setting a row, so that the longest item texts fit the sheet's width.
    label(m_texts.saveLocation, m_saveLocation, 0, 0);
    grid->addWidget(m_saveLocation, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    label(m_texts.scanSize, m_size, 1, 0);
    grid->addWidget(m_size, 1, 1);
    grid->addWidget(m_edit, 1, 2);
    label(m_texts.scanColor, m_color, 2, 0);
    grid->addWidget(m_color, 2, 1);
    label(m_texts.resolution, m_resolution, 3, 0);
    grid->addWidget(m_resolution, 3, 1);
    label(m_texts.fileType, m_fileType, 4, 0);
    grid->addWidget(m_fileType, 4, 1);
    grid->addWidget(m_default, 4, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(destinations, 1);
    layout->addWidget(m_propertyGroup);

    // Both lists report to listClicked, which clears the other list's selection so that only one
    // list holds a selection at a time.
    connect(m_available, &QListWidget::itemSelectionChanged, this,
            [this] { listClicked(DestinationList::Available); });
    connect(m_front, &QListWidget::itemSelectionChanged, this,
            [this] { listClicked(DestinationList::FrontPanel); });
    connect(m_toFront, &QPushButton::clicked, this, [this] { toFrontPanel(); });
    connect(m_back, &QPushButton::clicked, this, [this] { backToAvailable(); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(+1); });
    connect(m_add, &QPushButton::clicked, this, [this] { addApplication(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeApplication(); });
    connect(m_default, &QPushButton::clicked, this, [this] { resetToDefault(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { browseSaveLocation(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { editUserSize(); });

    // Fills both lists and sets the button states before the page is shown.
    rebuildLists();
}

CPropDevicePreferencesApp::~CPropDevicePreferencesApp() = default;

// handBack runs on the page's copy first, and then the whole copy replaces out.
void CPropDevicePreferencesApp::collect(PreferenceRecord& out) {
    handBack(*m_record);
    out = *m_record;
}

// Slot -1 marks the add-folder row, and folder rows get a folder icon. An application row takes
// the icon of the installed application with the same program path. An icon name starting with '/'
// is loaded as a file and any other as a theme name; an empty or unloadable icon falls back to a
// generic executable icon.
QIcon CPropDevicePreferencesApp::iconFor(const ListRow& row) const {
    if (row.slot < 0)
        return QIcon::fromTheme("folder-new",
                                style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    if (row.folder)
        return QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon));
    const std::string icon = iconForProgram(m_applications, row.path);
    QIcon result;
    if (!icon.empty())
        result = icon.starts_with('/') ? QIcon(local(icon)) : QIcon::fromTheme(local(icon));
    if (result.isNull())
        result = QIcon::fromTheme("application-x-executable",
                                  style()->standardIcon(QStyle::SP_FileIcon));
    return result;
}

// Both lists are emptied and refilled from the record while m_filling keeps selection signals from
// reaching listClicked. The selection is then dropped, since slots may have shifted, and the
// controls are reset.
void CPropDevicePreferencesApp::rebuildLists() {
    m_filling = true;
    m_available->clear();
    m_front->clear();
    // A row with a slot below 0 is shown with the add-folder text instead of a name.
    for (const ListRow& row : availableRows(*m_record, pathExists)) {
        auto* item = new QListWidgetItem(
            iconFor(row), local(row.slot < 0 ? m_texts.addFolder : row.name), m_available);
        item->setData(Qt::UserRole, row.slot);
        item->setToolTip(local(row.path));
    }
    for (const ListRow& row : frontPanelRows(*m_record, pathExists)) {
        auto* item = new QListWidgetItem(iconFor(row), local(row.name), m_front);
        item->setData(Qt::UserRole, row.slot);
        item->setToolTip(local(row.path));
    }
    m_filling = false;
    m_selection = Selection{};
    refreshControls();
}

// Selects the rows whose stored slot is in picked without running listClicked for each row, then
// calls listClicked once so that m_selection and the controls match. For example, after two
// entries move to a front panel whose next free slot was 3, picked is {3, 4}.
void CPropDevicePreferencesApp::selectSlots(DestinationList list, const std::vector<int>& picked) {
    QListWidget* widget = list == DestinationList::Available ? m_available : m_front;
    m_filling = true;
    for (int i = 0; i < widget->count(); ++i) {
        QListWidgetItem* item = widget->item(i);
        const int slot = item->data(Qt::UserRole).toInt();
        const bool on = std::find(picked.begin(), picked.end(), slot) != picked.end();
        item->setSelected(on);
        // NoUpdate moves the current item without changing the selection just set.
        if (on)
            widget->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    m_filling = false;
    listClicked(list);
}

// Builds the new selection from the list's selected rows: the add-folder row sets addFolderRow,
// and every other row adds its slot.
void CPropDevicePreferencesApp::listClicked(DestinationList list) {
    if (m_filling)
        return;
    QListWidget* widget = list == DestinationList::Available ? m_available : m_front;
    QListWidget* other = list == DestinationList::Available ? m_front : m_available;
    Selection selection;
    selection.list = list;
    for (QListWidgetItem* item : widget->selectedItems()) {
        const int slot = item->data(Qt::UserRole).toInt();
        if (slot < 0)
            selection.addFolderRow = true;
        else
            selection.picked.push_back(slot);
    }
    // When the list that holds the selection is emptied, the empty selection is still taken, which
    // disables the controls.
    if (selection.picked.empty() && !selection.addFolderRow && m_selection.list != list)
        return;  // the other list's selection is being cleared
    m_filling = true;
    other->clearSelection();
    m_filling = false;
    // Slots are sorted, so the rules receive them in ascending order whatever order Qt lists the
    // selected items in.
    std::sort(selection.picked.begin(), selection.picked.end());
    m_selection = selection;
    refreshControls();
}

// Only a single selected slot that is not the add-folder row yields an entry. The pointer refers
// into the page's own record, so edits through it change the copy directly.
DestinationEntry* CPropDevicePreferencesApp::selectedEntry() {
    if (m_selection.addFolderRow || m_selection.picked.size() != 1)
        return nullptr;
    const int slot = m_selection.picked[0];
    return m_selection.list == DestinationList::Available ? &m_record->available[slot]
                                                          : &m_record->frontPanel[slot];
}

// Empties and disables every scan setting when there is no single editable entry.
void CPropDevicePreferencesApp::clearScanProperties() {
    m_properties = ScanProperties{};
    for (QComboBox* c : {m_size, m_color, m_resolution, m_fileType}) {
        c->clear();
        c->setEnabled(false);
    }
    m_saveLocation->clear();
    for (QWidget* w : {static_cast<QWidget*>(m_saveLocation), static_cast<QWidget*>(m_browse),
                       static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_default)})
        w->setEnabled(false);
}

// buttonStates sets each button from the record and the selection. The settings are refilled only
// when it allows scan properties and exactly one entry is selected.
void CPropDevicePreferencesApp::refreshControls() {
    const ButtonStates b = buttonStates(*m_record, m_selection);
    m_toFront->setEnabled(b.toFrontPanel);
    m_back->setEnabled(b.back);
    m_up->setEnabled(b.up);
    m_down->setEnabled(b.down);
    m_remove->setEnabled(b.removeApplication);
    DestinationEntry* entry = b.scanProperties ? selectedEntry() : nullptr;
    if (!entry) {
        clearScanProperties();
        return;
    }
    // m_filling stays up while the combos are refilled, so that selection or combo signals raised
    // during filling are ignored.
    m_filling = true;
    // scanProperties gives the item lists, current indexes and enabled flags for the entry. The
    // result is kept in m_properties so that comboChanged can map an index back to a value.
    m_properties = scanProperties(*entry, *m_record, m_caps, choicesTemplate(*entry, m_templates));
    const ScanProperties& p = m_properties;
    m_saveLocation->setEnabled(true);
    m_saveLocation->setText(local(p.saveFolder));
    m_saveLocation->setCursorPosition(0);
    m_browse->setEnabled(true);
    m_default->setEnabled(b.defaultButton);

    auto fill = [](QComboBox* combo, const QStringList& items, int current, bool enabled) {
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(current);
        combo->setEnabled(enabled);
    };
    QStringList colors;
    for (uint32_t c : p.colors) {
        // Any composition value other than the three named ones shows the colour text.
        colors << local(c == composition::kBlackWhite ? m_texts.bwItem
                        : c == composition::kHalftone ? m_texts.halftoneItem
                        : c == composition::kGray     ? m_texts.grayItem
                                                      : m_texts.colorItem);
    }
    fill(m_color, colors, p.color, p.colorEnabled);
    QStringList resolutions;
    for (uint16_t dpi : p.resolutions)
        resolutions << QString::number(dpi) + local(m_texts.dpi);
    fill(m_resolution, resolutions, p.resolution, p.resolutionEnabled);
    QStringList types;
    for (uint32_t t : p.fileTypes) {
        // Any file type other than BMP, TIFF and PDF shows the JPEG text.
        types << local(t == filetype::kBmp    ? m_texts.bmpItem
                       : t == filetype::kTiff ? m_texts.tiffItem
                       : t == filetype::kPdf  ? m_texts.pdfItem
                                              : m_texts.jpegItem);
    }
    fill(m_fileType, types, p.fileType, p.fileTypeEnabled);
    QStringList sizes;
    for (int32_t code : p.sizes)
        sizes << local(code >= 0 && code < 13 ? m_texts.paperItems[code] : std::string());
    fill(m_size, sizes, p.size, p.sizeEnabled);
    m_edit->setEnabled(p.editEnabled);
    m_filling = false;
}

// Maps the activated index back through m_properties to a value and writes it into the selected
// entry. An index beyond the stored list changes nothing. After a change, the page is marked
// modified and the controls are refilled from the changed entry.
void CPropDevicePreferencesApp::comboChanged(QComboBox* combo, int index) {
    DestinationEntry* entry = selectedEntry();
    if (m_filling || !entry || index < 0)
        return;
    const size_t i = size_t(index);
    if (combo == m_color && i < m_properties.colors.size()) {
        // Composition goes through setComposition with the device capabilities and the entry's
        // template, rather than being stored directly.
        setComposition(*entry, m_properties.colors[i], m_caps,
                       choicesTemplate(*entry, m_templates));
    } else if (combo == m_resolution && i < m_properties.resolutions.size()) {
        // One choice sets both the horizontal and the vertical resolution.
        entry->xResolution = entry->yResolution = m_properties.resolutions[i];
    } else if (combo == m_fileType && i < m_properties.fileTypes.size()) {
        entry->fileType = int32_t(m_properties.fileTypes[i]);
    } else if (combo == m_size && i < m_properties.sizes.size()) {
        // applyPaper receives the whole record together with the chosen paper code.
        applyPaper(*entry, m_properties.sizes[i], *m_record);
    } else {
        return;
    }
    m_host.setModified();
    refreshControls();
}

// The warning icon is combined with the host's message flags, and the host's title is used.
void CPropDevicePreferencesApp::tell(const std::string& message) {
    platform::messageBox(message, m_host.messageTitle(),
                         platform::MB_ICONWARNING | m_host.messageFlags());
}

// Acts only when the selection is in the available list. Picking the add-folder row opens the
// user-folder dialog instead of moving anything.
void CPropDevicePreferencesApp::toFrontPanel() {
    if (m_selection.list != DestinationList::Available)
        return;
    if (m_selection.addFolderRow) {
        addUserFolder();
        return;
    }
    // The free slot is read before the move. The moved entries are then selected as first, first +
    // 1 and so on; for example, 3 and 4 when two were picked and first is 3.
    const int first = nextDestinationSlot(m_record->frontPanel);
    const size_t count = m_selection.picked.size();
    switch (moveToFrontPanel(*m_record, m_selection.picked)) {
        case MoveOutcome::Done: {
            m_host.setModified();
            rebuildLists();
            std::vector<int> moved;
            for (size_t i = 0; i < count; ++i)
                moved.push_back(first + int(i));
            selectSlots(DestinationList::FrontPanel, moved);
            break;
        }
        case MoveOutcome::ListFull:
            tell(m_texts.listFull);
            break;
        // Other outcomes show no message and rebuild nothing.
        default:
            break;
    }
}

// Moves the picked front-panel entries back. The lists are rebuilt, but nothing is reselected.
void CPropDevicePreferencesApp::backToAvailable() {
    if (m_selection.list != DestinationList::FrontPanel)
        return;
    switch (moveBack(*m_record, m_selection.picked)) {
        case MoveOutcome::Done:
            m_host.setModified();
            rebuildLists();
            break;
        case MoveOutcome::ListFull:
            tell(m_texts.listFull);
            break;
        default:
            break;
    }
}

// Moves one front-panel entry a place up (direction below 0) or down. moveUp and moveDown return
// the new slot, or a negative value when the entry cannot move; on success the entry is reselected
// at its new slot.
void CPropDevicePreferencesApp::moveSelected(int direction) {
    if (m_selection.list != DestinationList::FrontPanel || m_selection.picked.size() != 1)
        return;
    const int slot = m_selection.picked[0];
    const int moved = direction < 0 ? moveUp(*m_record, slot) : moveDown(*m_record, slot);
    if (moved < 0)
        return;
    m_host.setModified();
    rebuildLists();
    selectSlots(DestinationList::FrontPanel, {moved});
}

void CPropDevicePreferencesApp::addApplication() {
    addFromDialog(CAddApplicationDlg::Mode::Application);
}

void CPropDevicePreferencesApp::addUserFolder() {
    addFromDialog(CAddApplicationDlg::Mode::UserFolder);
}

// Opens the add dialog modally on the host's dialog parent. The new destination is built from the
// dialog's name and location together with the documents folder.
void CPropDevicePreferencesApp::addFromDialog(CAddApplicationDlg::Mode mode) {
    CAddApplicationDlg dialog(mode, m_texts, m_applications, m_host.messageTitle(),
                              m_host.messageFlags(), m_host.dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool folder = mode == CAddApplicationDlg::Mode::UserFolder;
    const NewDestination added{dialog.name(), dialog.location(), m_documentsDir};
    const AddResult result = folder ? pellux::addUserFolder(*m_record, added, m_caps, m_templates)
                                    : pellux::addApplication(*m_record, added, m_caps, m_templates);
    // NameTaken and ListFull each get a warning, and any outcome other than Done stops here.
    if (result.outcome == MoveOutcome::NameTaken)
        tell(m_texts.nameTaken);
    else if (result.outcome == MoveOutcome::ListFull)
        tell(m_texts.listFull);
    if (result.outcome != MoveOutcome::Done)
        return;
    m_host.setModified();
    rebuildLists();
    // A user folder goes straight to the front panel, where it is selected.
    if (folder)
        selectSlots(DestinationList::FrontPanel, {result.slot});
}

void CPropDevicePreferencesApp::removeApplication() {
    if (m_selection.list != DestinationList::Available)
        return;
    if (removeApplications(*m_record, m_selection.picked) == MoveOutcome::Done) {
        m_host.setModified();
        rebuildLists();
    }
}

// resetDestination restores the selected entry from the capabilities, the documents folder and the
// templates, and the settings are then refilled.
void CPropDevicePreferencesApp::resetToDefault() {
    DestinationEntry* entry = selectedEntry();
    if (!entry)
        return;
    resetDestination(*entry, *m_record, m_caps, m_documentsDir, m_templates);
    m_host.setModified();
    refreshControls();
}

// Opens the folder chooser at the entry's current folder. saveFolder is a fixed char array that
// may lack a terminator when it is full, so strnlen bounds the read.
void CPropDevicePreferencesApp::browseSaveLocation() {
    DestinationEntry* entry = selectedEntry();
    if (!entry)
        return;
    FolderRequest request;
    request.title = m_texts.folderDialogTitle;
    request.startFolder =
        std::string(entry->saveFolder, strnlen(entry->saveFolder, sizeof entry->saveFolder));
    request.invalidPathQuestion = m_texts.invalidPath;
    request.messageTitle = m_host.messageTitle();
    request.messageFlags = m_host.messageFlags();
    const std::optional<std::string> chosen = chooseFolder(m_host.dialogParent(), request);
    if (!chosen)
        return;
    const std::string folder = folderWithSlash(*chosen);
    // The folder must leave room for a terminating zero in saveFolder and must be writable.
    // Otherwise a warning quotes the folder and the entry keeps its old one.
    if (folder.size() >= sizeof entry->saveFolder || !platform::folderIsWritable(folder)) {
        tell(m_texts.unusableFolder1 + "\"" + folder + "\".\n" + m_texts.unusableFolder2);
        return;
    }
    // The field is zeroed first, so no bytes of a longer previous path remain after the new one.
    std::memset(entry->saveFolder, 0, sizeof entry->saveFolder);
    std::memcpy(entry->saveFolder, folder.data(), folder.size());
    m_host.setModified();
    refreshControls();
}

// Acts only for an entry set to the user-defined paper. The dialog edits the record's user-defined
// size within the device's maximum area, and lays out right to left when the host's flags include
// MB_RTLREADING. If the size is accepted and applied, applyPaper writes it back into the entry.
void CPropDevicePreferencesApp::editUserSize() {
    DestinationEntry* entry = selectedEntry();
    if (!entry || entry->paperCode != paper::kUserDefined)
        return;
    // The Preference page's own dialog, on the record's user-defined area.
    CUserDefineDlg dialog(userDefinedSize(*m_record), maxArea(m_caps),
                          (m_host.messageFlags() & platform::MB_RTLREADING) != 0,
                          m_host.dialogParent());
    if (dialog.exec() != QDialog::Accepted || !applyUserDefinedSize(*m_record, dialog.values()))
        return;
    applyPaper(*entry, paper::kUserDefined, *m_record);
    m_host.setModified();
    refreshControls();
}

// Returns the page through the IPreferencePage interface, which is the form the host uses.
std::unique_ptr<IPreferencePage> createDestinationPage(PreferencePageHost& host, QWidget* parent) {
    return std::make_unique<CPropDevicePreferencesApp>(host, parent);
}

}  // namespace pellux
