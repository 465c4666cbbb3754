/*
 * Runs the device property sheet. The constructor lays out the tabs and buttons. initialise copies
 * the records and builds the General, Port and Advanced pages plus one preference page, and
 * runModal shows the dialog. collectDeviceRecord and collectPreferenceRecord compare the pages
 * against the sheet's private copies and report only what changed. A negative device index marks a
 * device that was removed while the sheet was open; it stops both collects and Apply, and triggers
 * a single warning.
 */
#include "property_sheet.h"

#include <cstring>

#include <QPushButton>
#include <QTabWidget>

#include "platform/message_box.h"
#include "ui/advanced_page.h"
#include "ui/device_info.h"
#include "ui/general_page.h"
#include "ui/port_page.h"
#include "ui/property_sheet_rules.h"
#include "ui/ui_state.h"

namespace pellux {

namespace {

QString local(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

constexpr int kMargin = 7;

}  // namespace

CDevicePropSheet::CDevicePropSheet(const DialogContext& context, const std::string& title)
    : QDialog(context.parent),
      m_context(context),
      m_texts(PropertySheetTexts::load()),
      m_preference(std::make_unique<PreferenceRecord>()) {
    // collectPreferenceRecord compares preference records byte for byte, so the bytes of both
    // records, padding included, start as zeros.
    std::memset(&m_device, 0, sizeof m_device);
    std::memset(m_preference.get(), 0, sizeof(PreferenceRecord));
    setWindowTitle(local(title));
    setObjectName("propertySheet");
    if (m_texts.rightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("pages");
    m_ok = new QPushButton(local(m_texts.okButton), this);
    m_cancel = new QPushButton(local(m_texts.cancelButton), this);
    m_apply = new QPushButton(local(m_texts.applyButton), this);
    for (QPushButton* b : {m_ok, m_cancel, m_apply}) {
        b->setAccessibleName(b->text());
        // No button is auto-default, so Enter goes to OK, the single default button.
        b->setAutoDefault(false);
    }
    m_ok->setDefault(true);
    m_apply->setEnabled(false);
    // OK on a removed device warns, at most once, and still closes the dialog as accepted.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (deviceGone())
            tellDeviceGone();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    placeButtons();
}

CDevicePropSheet::~CDevicePropSheet() {
    m_preferencePage.reset();
}

void CDevicePropSheet::setMessageTitle(const std::string& title) {
    m_messageTitle = title;
}

uint32_t CDevicePropSheet::messageFlags() const {
    return m_texts.rightToLeft ? platform::MB_RTLREADING : 0;
}

void CDevicePropSheet::placeButtons() {
    // The sheet size and button rectangles depend on whether the destination page is used, so this
    // runs again from initialise once that is known.
    const SheetGeometry g = sheetGeometry(m_destinationPage);
    setFixedSize(g.width, g.height);
    auto place = [&](QWidget* w, const ControlRect& r) {
        // The rectangles are written left to right; a right-to-left sheet mirrors them.
        const int x = m_texts.rightToLeft ? g.width - r.x - r.width : r.x;
        w->setGeometry(x, r.y, r.width, r.height);
    };
    place(m_ok, g.ok);
    place(m_cancel, g.cancel);
    place(m_apply, g.apply);
    // The tabs fill the sheet above the OK button's row, with kMargin on every side.
    m_tabs->setGeometry(kMargin, kMargin, g.width - 2 * kMargin, g.ok.y - 2 * kMargin);
}

void CDevicePropSheet::initialise(const DeviceRecord& device, const PreferenceRecord& preference,
                                  int startMode) {
    m_device = device;
    *m_preference = preference;
    m_startMode = startMode;
    // The destination-page flag is known only now, so the geometry placed by the constructor is
    // recomputed.
    m_destinationPage = hasDestinationPage(device);
    placeButtons();

    // Every page reports edits through this callback, which enables Apply.
    auto modified = [this] { setModified(); };
    m_general = new CPropDeviceGeneral(m_device, modified, m_tabs);
    m_port = new CPropDevicePort(m_device, m_tabs);
    m_advanced = new CPropDeviceAdvanced(
        m_device, {m_destinationPage, m_messageTitle, messageFlags(), modified}, m_tabs);
    m_tabs->addTab(m_general, local(m_texts.generalTab));
    m_tabs->addTab(m_port, local(m_texts.portTab));
    m_tabs->addTab(m_advanced, local(m_texts.advancedTab));
    // Exactly one preference page: the destinations with the flag, else the quick sets.
    m_preferencePage = createPreferencePage(
        m_destinationPage ? PreferencePageKind::Destinations : PreferencePageKind::QuickSets, *this,
        m_tabs);
    // A page that offers no widget is dropped. preferencePage() then returns null,
    // collectPreferenceRecord returns false, and m_preferenceTab stays -1.
    if (m_preferencePage && m_preferencePage->widget())
        m_preferenceTab = m_tabs->addTab(m_preferencePage->widget(), local(m_texts.preferenceTab));
    else
        m_preferencePage.reset();
}

bool CDevicePropSheet::runModal() {
    // The preference tab opens first only when it was asked for and exists; otherwise the first
    // tab, General, is shown.
    if (m_startMode == kStartPreference && m_preferenceTab >= 0)
        m_tabs->setCurrentIndex(m_preferenceTab);
    else
        m_tabs->setCurrentIndex(0);
    return exec() == QDialog::Accepted;
}

void CDevicePropSheet::bringToFront() {
    raise();
    activateWindow();
}

void CDevicePropSheet::setNewAddress(uint32_t address) {
    // Stored in the private copy as well as shown, so deviceAddress() reports the new value.
    m_device.discovery.address = address;
    if (m_port)
        m_port->setAddress(address);
}

void CDevicePropSheet::setNewStatus(int32_t state) {
    m_device.state = state;
}

void CDevicePropSheet::setDeviceIndex(int32_t index) {
    m_device.index = index;
}

void CDevicePropSheet::setModified() {
    m_apply->setEnabled(true);
}

void CDevicePropSheet::setUnmodified() {
    m_apply->setEnabled(false);
}

void CDevicePropSheet::tellDeviceGone() {
    // Keeps the warning to once per sheet, however often OK or Apply meets the removed device.
    if (m_goneShown)
        return;
    m_goneShown = true;
    platform::messageBox(m_texts.deviceGone, m_messageTitle,
                         platform::MB_ICONWARNING | messageFlags());
}

bool CDevicePropSheet::collectDeviceRecord(DeviceRecord& out) {
    // A device removed while the sheet was open has no record left to change.
    if (deviceGone() || !m_general)
        return false;
    PageValues values;
    values.name = m_general->name();
    values.fileName = m_advanced->fileName();
    values.savePath = m_advanced->savePath();
    values.scheme = m_advanced->scheme();
    values.sendImmediately = m_advanced->sendImmediately();
    values.alarmFlags = m_port->alarmFlags();
    // Without a document, the name is checked against no other devices.
    static const std::vector<DeviceRecord> none;
    const auto& devices = m_context.document ? m_context.document->devices() : none;
    const CollectResult result = collectDevice(m_device, values, devices);
    // collectDevice reports whether the name was taken and whether the stored name was kept. The
    // General page is then reset to the name the record holds.
    if (result.nameTaken)
        platform::messageBox(m_texts.nameTaken, m_messageTitle,
                             platform::MB_ICONWARNING | messageFlags());
    if (result.nameKept)
        m_general->setName(fieldText(m_device.name, sizeof m_device.name));
    // Nothing differs, so false is returned and the private copy stays as it was.
    if (!result.changed)
        return false;
    // The private copy follows the record handed out, so the next collect compares against the new
    // values.
    m_device = result.record;
    out = result.record;
    return true;
}

bool CDevicePropSheet::collectPreferenceRecord(PreferenceRecord& out) {
    if (deviceGone() || !m_preferencePage)
        return false;
    // The page edits a copy. The sheet's own record changes only when the bytes differ.
    auto edited = std::make_unique<PreferenceRecord>(*m_preference);
    m_preferencePage->collect(*edited);
    if (std::memcmp(edited.get(), m_preference.get(), sizeof(PreferenceRecord)) == 0)
        return false;
    *m_preference = *edited;
    out = *edited;
    return true;
}

void CDevicePropSheet::apply() {
    if (deviceGone()) {
        tellDeviceGone();
        setUnmodified();
        return;
    }
    // The name check first, so that the collect below finds the stored name and stays quiet.
    const std::string stored = fieldText(m_device.name, sizeof m_device.name);
    const std::string name = m_general->name();
    static const std::vector<DeviceRecord> none;
    const auto& devices = m_context.document ? m_context.document->devices() : none;
    // An empty name is restored without a message; a name used by another device warns first, then
    // is restored.
    if (name.empty() || nameTaken(name, stored, devices)) {
        if (!name.empty())
            platform::messageBox(m_texts.nameTaken, m_messageTitle,
                                 platform::MB_ICONWARNING | messageFlags());
        m_general->setName(stored);
    }
    // An empty save path or file name is refilled from the stored record instead of being sent
    // empty.
    if (m_advanced->savePath().empty())
        m_advanced->setSavePath(fieldText(m_device.saveFolder, kSavePathBytes));
    if (m_advanced->fileName().empty())
        m_advanced->setFileName(fieldText(m_device.filePrefix, kFileNameBytes));
    // The sheet is marked unchanged before the ApplyProperties command is sent; a context without
    // sendCommand sends nothing.
    setUnmodified();
    if (m_context.sendCommand)
        m_context.sendCommand(UICommand::ApplyProperties);
    if (m_preferencePage)
        m_preferencePage->applied();
}

}  // namespace pellux
