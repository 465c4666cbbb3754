/*
 * Shows the scanner's quick-set page and edits a private copy of the host's preference record:
 * profile 0 holds the current settings, and the profiles from kFirstSlot on are the saved quick
 * sets. Each user action calls a rule function on that copy and then changed(). changed()
 * normalises the current settings against the scanner's capabilities, rebuilds every widget from
 * the record in refresh(), and marks the host modified. While widgets are rebuilt, signal blockers
 * and the m_updating flag keep their signals from writing back into the record. collect hands the
 * copy out whole.
 */
#include "quickset_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "ui/icons.h"
#include "ui/paper_size_dialog.h"

namespace pellux {

namespace {

// Texts are held as UTF-8 std::string; this decodes them for Qt widgets.
QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The slider moves by 10 on a page step; the level picture is 24 pixels square.
constexpr int kPageStep = 10;
constexpr int kLevelSize = 24;

// The brightness level as a picture: a square of that gray with a frame.
QPixmap levelPicture(int level) {
    QPixmap pixmap(kLevelSize, kLevelSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 66, 76));
    // The level is used for red, green and blue alike, so 0 is black and 255 white. The frame is
    // drawn one pixel inside so it fits the pixmap.
    p.setBrush(QColor(level, level, level));
    p.drawRect(0, 0, kLevelSize - 1, kLevelSize - 1);
    return pixmap;
}

template <typename Fn>
void fill(QComboBox* combo, const std::vector<uint32_t>& values, Fn label) {
    combo->clear();
    for (uint32_t v : values)
        combo->addItem(label(v), QVariant::fromValue(v));
}

}  // namespace

CPropDeviceSetting::CPropDeviceSetting(PreferencePageHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_texts(QuickSetPageTexts::load()),
      m_record(std::make_unique<PreferenceRecord>(host.preference())) {
    setObjectName("quickSetPage");
    // A stored record the scanner no longer allows is shown, and handed back, as the nearest
    // valid choice.
    normaliseCurrent(*m_record, caps());

    // Gives a widget the same text for its accessible name as its visible caption, plus a fixed
    // object name.
    auto named = [](QWidget* w, const std::string& name, const char* object) {
        w->setAccessibleName(local(name));
        w->setObjectName(object);
    };

    auto* areaGroup = new QGroupBox(local(m_texts.scanAreaTitle), this);
    m_scanArea = new QComboBox(areaGroup);
    named(m_scanArea, m_texts.scanAreaTitle, "scanArea");
    m_userDefine = new QPushButton(local(m_texts.userDefineButton), areaGroup);
    named(m_userDefine, m_texts.userDefineButton, "userDefine");
    auto* areaLayout = new QHBoxLayout(areaGroup);
    areaLayout->addWidget(m_scanArea, 1);
    areaLayout->addWidget(m_userDefine);

    auto* typeGroup = new QGroupBox(local(m_texts.imageTypeTitle), this);
    m_picture = new QLabel(typeGroup);
    m_picture->setObjectName("imageTypePicture");
    m_picture->setFixedSize(32, 32);
    m_imageType = new QComboBox(typeGroup);
    named(m_imageType, m_texts.imageTypeTitle, "imageType");
    m_resolution = new QComboBox(typeGroup);
    named(m_resolution, m_texts.resolutionName, "resolution");
    m_fileType = new QComboBox(typeGroup);
    named(m_fileType, m_texts.fileTypeName, "fileType");
    auto* typeLayout = new QGridLayout(typeGroup);
    typeLayout->addWidget(m_picture, 0, 0, 3, 1, Qt::AlignTop);
    typeLayout->addWidget(m_imageType, 0, 1);
    typeLayout->addWidget(m_resolution, 1, 1);
    typeLayout->addWidget(m_fileType, 2, 1);
    typeLayout->setColumnStretch(1, 1);

    auto* brightGroup = new QGroupBox(local(m_texts.brightnessTitle), this);
    m_brightness = new QSlider(Qt::Horizontal, brightGroup);
    named(m_brightness, m_texts.brightnessTitle, "brightness");
    // The range matches the 8-bit brightness byte the slider writes.
    m_brightness->setRange(0, 255);
    m_brightness->setSingleStep(1);
    m_brightness->setPageStep(kPageStep);
    m_brightness->setTickPosition(QSlider::TicksBelow);
    m_brightness->setTickInterval(kDefaultBrightness);
    m_level = new QLabel(brightGroup);
    m_level->setObjectName("brightnessLevel");
    auto* brightLayout = new QHBoxLayout(brightGroup);
    brightLayout->addWidget(new QLabel(local(m_texts.brightnessLess), brightGroup));
    brightLayout->addWidget(m_brightness, 1);
    brightLayout->addWidget(new QLabel(local(m_texts.brightnessMore), brightGroup));
    brightLayout->addWidget(m_level);

    auto* setsGroup = new QGroupBox(local(m_texts.quickSetsTitle), this);
    m_quickSets = new QComboBox(setsGroup);
    // Editable so a name can be typed for a new set, with NoInsert so Enter never adds an item;
    // sets are only added through save().
    m_quickSets->setEditable(true);
    m_quickSets->setInsertPolicy(QComboBox::NoInsert);
    named(m_quickSets, m_texts.quickSetsTitle, "quickSets");
    m_quickSets->lineEdit()->setAccessibleName(local(m_texts.quickSetsTitle));
    m_save = new QPushButton(local(m_texts.saveButton), setsGroup);
    named(m_save, m_texts.saveButton, "save");
    m_delete = new QPushButton(local(m_texts.deleteButton), setsGroup);
    named(m_delete, m_texts.deleteButton, "delete");
    auto* setsLayout = new QHBoxLayout(setsGroup);
    setsLayout->addWidget(m_quickSets, 1);
    setsLayout->addWidget(m_save);
    setsLayout->addWidget(m_delete);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(areaGroup);
    layout->addWidget(typeGroup);
    layout->addWidget(brightGroup);
    layout->addWidget(setsGroup);
    layout->addStretch(1);

    // activated fires only on a user's choice, not on the setCurrentIndex calls in refresh, so
    // rebuilding a list does not write it back.
    connect(m_scanArea, &QComboBox::activated, this, [this](int i) {
        chooseScanArea(*m_record, m_scanArea->itemData(i).toInt());
        changed();
    });
    connect(m_userDefine, &QPushButton::clicked, this, [this] { editUserDefinedSize(); });
    connect(m_imageType, &QComboBox::activated, this, [this](int i) {
        chooseImageType(*m_record, caps(), m_imageType->itemData(i).toUInt());
        changed();
    });
    connect(m_resolution, &QComboBox::activated, this, [this](int i) {
        // One choice sets both directions to the same resolution.
        current().xResolution = current().yResolution =
            uint16_t(m_resolution->itemData(i).toUInt());
        changed();
    });
    connect(m_fileType, &QComboBox::activated, this, [this](int i) {
        current().fileType = m_fileType->itemData(i).toUInt();
        changed();
    });
    // valueChanged also fires when refresh calls setValue on the unblocked slider; m_updating
    // stops that from counting as an edit.
    connect(m_brightness, &QSlider::valueChanged, this, [this](int v) {
        if (m_updating)
            return;
        current().brightness = uint8_t(v);
        changed();
    });
    connect(m_quickSets, &QComboBox::activated, this, [this](int i) {
        // Row i is slot kFirstSlot + i because refreshQuickSets lists the used slots in order from
        // kFirstSlot.
        chooseSlot(*m_record, kFirstSlot + i);
        normaliseCurrent(*m_record, caps());
        changed();
    });
    // Every change of the name is filtered, also one made through the accessibility interface.
    connect(m_quickSets->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& t) { quickSetTyped(t); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { remove(); });

    // Fills every widget once all of them exist.
    refresh();
}

CPropDeviceSetting::~CPropDeviceSetting() = default;

// Normalising must come before refresh so the lists are built for settings the scanner allows.
void CPropDeviceSetting::changed() {
    normaliseCurrent(*m_record, caps());
    refresh();
    m_host.setModified();
}

void CPropDeviceSetting::refresh() {
    m_updating = true;
    const ClientPrefBlock& s = current();
    // The scan area is read from profile 0's paper code, not from the settings block.
    const int32_t code = m_record->profiles[0].paperCode;

    {
        QSignalBlocker block(m_scanArea);
        // The area list depends on the compression, so it is rebuilt on every refresh rather than
        // once.
        const ScanAreaList areas = scanAreaList(caps(), s.compression);
        m_scanArea->clear();
        for (int32_t c : areas.codes)
            m_scanArea->addItem(local(m_texts.paper(c)), c);
        // findData gives -1 for a code not in the list, which leaves the combo with no selection.
        m_scanArea->setCurrentIndex(m_scanArea->findData(code));
        m_scanArea->setEnabled(areas.comboEnabled && !areas.codes.empty());
        m_userDefine->setEnabled(areas.userDefineEnabled);
    }
    {
        QSignalBlocker block(m_imageType);
        fill(m_imageType, imageTypes(caps()),
             [this](uint32_t c) { return local(m_texts.imageType(c)); });
        // The composition picks the row by value; the resolution and file-type lists then depend
        // on it.
        m_imageType->setCurrentIndex(m_imageType->findData(QVariant::fromValue(s.composition)));
    }
    {
        QSignalBlocker block(m_resolution);
        const ItemList dpi = resolutionList(caps(), s.composition, s.compression, s.xResolution);
        fill(m_resolution, dpi.values,
             [this](uint32_t v) { return QString::number(v) + " " + local(m_texts.dpi); });
        // Here the rule function picks the row index, so no findData lookup is needed.
        m_resolution->setCurrentIndex(dpi.selected);
        m_resolution->setEnabled(dpi.enabled);
    }
    {
        QSignalBlocker block(m_fileType);
        const ItemList files = fileTypeList(caps(), s.compression, s.fileType);
        fill(m_fileType, files.values, [this](uint32_t t) { return local(m_texts.fileType(t)); });
        m_fileType->setCurrentIndex(files.selected);
        m_fileType->setEnabled(files.enabled);
    }
    const BrightnessState bright = brightnessState(caps(), s.composition, s.brightness);
    // The slider is not blocked; the m_updating flag set above keeps this from being taken as an
    // edit.
    m_brightness->setValue(bright.value);
    m_brightness->setEnabled(bright.enabled);
    m_level->setPixmap(levelPicture(bright.value));

    m_iconShown = imageTypeIcon(s.composition, s.xResolution);
    // An icon index below zero shows an empty picture.
    m_picture->setPixmap(m_iconShown >= 0 ? imageTypePicture(m_iconShown) : QPixmap());

    refreshQuickSets(true);
    m_updating = false;
}

void CPropDeviceSetting::refreshQuickSets(bool keepTypedName) {
    // The previous match state and the typed text are read before the list is cleared, because
    // clear() changes both.
    const bool wasMatched = m_matched;
    const QString typed = m_quickSets->currentText();
    QSignalBlocker block(m_quickSets);
    QSignalBlocker blockEdit(m_quickSets->lineEdit());
    m_quickSets->clear();
    const int used = usedSlots(*m_record);
    for (int k = kFirstSlot; k < kFirstSlot + used; ++k)
        m_quickSets->addItem(local(slotName(m_record->profiles[k])));
    const int match = matchingSlot(*m_record);
    m_matched = match >= 0;
    if (m_matched) {
        m_quickSets->setCurrentIndex(match - kFirstSlot);
        m_save->setEnabled(false);
        // A matched set can be deleted unless it is the first quick set.
        m_delete->setEnabled(match != kFirstSlot);
    } else {
        m_quickSets->setCurrentIndex(-1);
        // A name the person is typing stays while the settings keep differing from every set.
        const QString name = keepTypedName && !wasMatched && !typed.isEmpty()
                                 ? typed
                                 : local(untitledName(*m_record, m_texts.untitled));
        m_quickSets->setEditText(name);
        m_save->setEnabled(true);
        m_delete->setEnabled(false);
    }
    // The text now shown becomes the one restored when a later edit is refused.
    m_acceptedName = m_quickSets->currentText();
}

void CPropDeviceSetting::quickSetTyped(const QString& text) {
    if (m_updating)
        return;
    const std::string typed = text.toStdString();
    // Choosing a set from the list also changes the text: that is no typing.
    for (int i = 0; i < m_quickSets->count(); ++i) {
        if (m_quickSets->itemText(i) == text) {
            m_acceptedName = text;
            return;
        }
    }
    if (typingAccepted(typed, m_matched)) {
        m_acceptedName = text;
        return;
    }
    // Putting the accepted name back is blocked so the restored text does not run through this
    // filter again.
    QSignalBlocker block(m_quickSets->lineEdit());
    m_quickSets->lineEdit()->setText(m_acceptedName);
}

void CPropDeviceSetting::warn(const std::string& text) {
    // The host's flags are added to the warning icon, e.g. right-to-left reading.
    platform::messageBox(text, m_host.messageTitle(),
                         platform::MB_ICONWARNING | m_host.messageFlags());
}

void CPropDeviceSetting::save() {
    const SaveResult result = saveQuickSet(*m_record, m_quickSets->currentText().toStdString());
    // Only a successful save refreshes the page and marks the host modified; the other outcomes
    // show a warning.
    switch (result.outcome) {
        case SaveOutcome::SlotsFull:
            warn(m_texts.slotsFull1 + "\r\n" + m_texts.slotsFull2);
            return;
        case SaveOutcome::NameEmpty:
            warn(m_texts.nameEmpty);
            return;
        case SaveOutcome::NameTaken:
            warn(m_texts.nameTaken);
            return;
        case SaveOutcome::Saved:
            changed();
            return;
    }
}

void CPropDeviceSetting::remove() {
    // Nothing is refreshed or marked modified when deleteQuickSet reports no deletion.
    if (deleteQuickSet(*m_record))
        changed();
}

void CPropDeviceSetting::editUserDefinedSize() {
    CUserDefineDlg dialog(userDefinedSize(*m_record), maxArea(caps()),
                          (m_host.messageFlags() & platform::MB_RTLREADING) != 0,
                          m_host.dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A cancelled dialog or values not applied leave the record and the page as they are.
    if (!applyUserDefinedSize(*m_record, dialog.values()))
        return;
    // The current settings follow a new size while the user-defined size is chosen.
    if (m_record->profiles[0].paperCode == int32_t(PaperCode::UserDefined))
        chooseScanArea(*m_record, int32_t(PaperCode::UserDefined));
    changed();
}

}  // namespace pellux
