/*
 * Shows the devices as an icon list whose row 0 is the Add Device entry and whose row p, from 1
 * up, is device p-1 of the document. Beside it are an information box for the selected device, a
 * button column and a context menu. Buttons, menu entries, double clicks and the hover timer send
 * UICommands to the frame through m_sendToFrame, and onCommand carries out the commands addressed
 * to this view. m_selected holds the selected row for the information text, the buttons and every
 * device action. Dialogs are registered with the document while they run modally and unregistered
 * before they are destroyed.
 */
#include "device_list_view.h"

#include <cstring>
#include <utility>
#include <vector>

#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

#include "platform/message_box.h"
#include "ui/balloon_tip.h"
#include "ui/dialog_factory.h"
#include "ui/icons.h"
#include "ui/ui_state.h"

namespace pellux {

namespace {

// Picture number of the Add Device entry; device rows pass their state as the picture number
// instead.
constexpr int kAddDeviceImage = 0;
// Name of the property that carries each menu action's UICommand, so showContextMenu can recover
// the command from whichever action was chosen.
constexpr const char* kCommandProperty = "pelluxCommand";

QString local(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

// The information text separates its lines with empty lines; shown as paragraphs with a small
// gap, all three lines fit the 70-pixel box at the desktop's font size.
QString informationHtml(const std::string& s) {
    // SkipEmptyParts drops the empty pieces left by each doubled CRLF, so three lines give three
    // paragraphs. Each line is HTML-escaped so that characters in device names cannot become
    // markup.
    QString html;
    for (const QString& line : local(s).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        html += QStringLiteral("<p style=\"margin:0 0 4px 0\">") + line.toHtmlEscaped() +
                QStringLiteral("</p>");
    return html;
}

}  // namespace

CTarnListView::CTarnListView(CPXClientUIDoc& document, std::function<void(UICommand)> sendToFrame,
                             QWidget* parent)
    : QWidget(parent),
      m_document(document),
      m_sendToFrame(std::move(sendToFrame)),
      m_texts(MainViewTexts::load()),
      m_balloon(std::make_unique<BalloonTip>()) {
    // Set before the controls are created, so the child widgets inherit the direction.
    if (m_texts.rightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    // Every button is disabled at first because nothing is selected yet; onUpdate then fills the
    // list from the document.
    createControls();
    setDeviceButtonsEnabled(false);
    onUpdate();
}

CTarnListView::~CTarnListView() {
    // Stops a pending hover timer, whose callback captures this, before the view is gone.
    stopHoverTimer();
}

void CTarnListView::createControls() {
    m_frame = new QFrame(this);
    m_frame->setFrameStyle(QFrame::Box | QFrame::Sunken);

    m_list = new QListWidget(this);
    m_list->setObjectName("deviceList");
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(48, 48));
    m_list->setGridSize(QSize(104, 84));
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);  // keeps the icons arranged
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse tracking lets the viewport report moves with no button held; the event filter turns
    // those moves into the hover balloon.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    // Each selection change recomputes m_selected, the device buttons and the information text.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { onSelectionChanged(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { onDoubleClick(m_list->row(item)); });
    // The request position is in viewport coordinates; QMenu::exec needs a global position.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(m_list->viewport()->mapToGlobal(pos)); });

    m_infoGroup = new QGroupBox(local(m_texts.infoTitle), this);
    m_info = new QTextEdit(this);
    m_info->setReadOnly(true);
    m_info->setObjectName("informationText");

    // The table holds references into m_texts, which outlives the loop.
    const struct {
        ViewControl id;
        const std::string& text;
    } buttons[] = {{ViewControl::Refresh, m_texts.refreshButton},
                   {ViewControl::AddDevice, m_texts.addDeviceButton},
                   {ViewControl::Remove, m_texts.removeButton},
                   {ViewControl::Property, m_texts.propertyButton},
                   {ViewControl::Preference, m_texts.preferenceButton},
                   {ViewControl::About, m_texts.aboutButton},
                   {ViewControl::Help, m_texts.helpButton},
                   {ViewControl::Exit, m_texts.exitButton}};
    for (const auto& b : buttons)
        m_buttons[b.id] = new QPushButton(local(b.text), this);

    // These buttons only send their command to the frame. Refresh, below, goes to the document as
    // an event instead.
    auto forward = [this](ViewControl id, UICommand command) {
        connect(m_buttons[id], &QPushButton::clicked, this,
                [this, command] { m_sendToFrame(command); });
    };
    connect(m_buttons[ViewControl::Refresh], &QPushButton::clicked, this,
            [this] { m_document.fireEvent(UIEvent::RefreshRequested); });
    forward(ViewControl::AddDevice, UICommand::AddDevice);
    forward(ViewControl::Remove, UICommand::RemoveDevice);
    forward(ViewControl::Property, UICommand::Property);
    forward(ViewControl::Preference, UICommand::Preference);
    forward(ViewControl::About, UICommand::About);
    forward(ViewControl::Help, UICommand::Help);
    forward(ViewControl::Exit, UICommand::Exit);

    m_logo = new QLabel(this);
    m_logo->setPixmap(logoPicture());
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QPushButton* CTarnListView::button(ViewControl id) const {
    auto it = m_buttons.find(id);
    // Returns null for identifiers without a button, so layoutControls skips them.
    return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* CTarnListView::control(ViewControl id) const {
    switch (id) {
        case ViewControl::List:
            return m_list;
        case ViewControl::InfoGroup:
            return m_infoGroup;
        case ViewControl::InfoEdit:
            return m_info;
        case ViewControl::Logo:
            return m_logo;
        case ViewControl::Frame:
            return m_frame;
        default:
            return button(id);
    }
}

void CTarnListView::layoutControls() {
    const int w = width();
    const int h = height();
    for (const auto& [id, r] : viewLayout(w, h)) {
        QWidget* widget = control(id);
        if (widget == nullptr)
            continue;
        // The table is written left to right; a right-to-left layout mirrors it.
        const int x = m_texts.rightToLeft ? w - r.x - r.width : r.x;
        widget->setGeometry(x, r.y, std::max(0, r.width), std::max(0, r.height));
    }
    // The edit lies inside the group box's area, so keep it above.
    m_info->raise();
}

void CTarnListView::onUpdate() {
    // The selection is kept by row number, not by device; the check against the new count happens
    // after the rebuild.
    const int keep = m_selected;
    // When the stored text is empty, a fresh load is tried each time.
    const std::string& addText =
        m_texts.addDeviceIcon.empty() ? MainViewTexts::load().addDeviceIcon : m_texts.addDeviceIcon;
    // Each entry's picture and name, the Add Device entry first.
    std::vector<std::pair<int, QString>> rows{{kAddDeviceImage, local(addText)}};
    DeviceRecord device;
    // Reading stops at the first index that readDevice refuses, so devices are taken as indices 0,
    // 1, 2 and so on without gaps.
    for (int i = 0; m_document.readDevice(i, device); ++i)
        rows.emplace_back(device.state, local(fieldText(device.name, sizeof device.name)));
    {
        // A state change, a few per scanned document, changes one entry's picture:
        // the entries are changed where they stand rather than built anew, which laid out and
        // painted the whole list and decoded every picture again each time.
        const QSignalBlocker block(m_list);
        // Any change in the number of rows rebuilds everything: adding or removing one device
        // redraws every entry. With an equal count the rows are patched in place, and m_pictures
        // avoids decoding an unchanged picture again.
        if (m_list->count() != int(rows.size()) || m_pictures.size() != rows.size()) {
            m_list->clear();
            m_pictures.clear();
        }
        for (int i = 0; i < int(rows.size()); ++i) {
            const auto& [picture, name] = rows[size_t(i)];
            QListWidgetItem* item = m_list->item(i);
            if (item == nullptr) {
                m_list->addItem(new QListWidgetItem(QIcon(devicePicture(picture)), name));
                m_pictures.push_back(picture);
                continue;
            }
            if (item->text() != name)
                item->setText(name);
            if (m_pictures[size_t(i)] != picture) {
                item->setIcon(QIcon(devicePicture(picture)));
                m_pictures[size_t(i)] = picture;
            }
        }
    }
    // Example: with three devices (rows 0 to 3), if row 3 is selected and one device goes away,
    // the count becomes 3, so the selection is dropped. If row 2 is selected and device 0 goes
    // away, row 2 now shows a different device.
    m_selected = keep < m_list->count() ? keep : -1;
    // Signals are blocked here, so onSelectionChanged will not run; the buttons and the text are
    // set directly. Row 0 stays selected but enables no device button.
    if (m_selected >= 0) {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(m_selected);
        setDeviceButtonsEnabled(m_selected >= 1);
        rebuildInformationText();
    } else {
        const QSignalBlocker block(m_list);
        m_list->clearSelection();
        m_infoText.clear();
        // Clears the edit only when it showed something, avoiding needless repaints.
        if (!m_infoHtml.isEmpty()) {
            m_infoHtml.clear();
            m_info->clear();
        }
        setDeviceButtonsEnabled(false);
    }
}

void CTarnListView::selectPosition(int position) {
    // onSelectionChanged is called directly because no signal fires when the selection did not
    // change. When the signal does fire, the state is simply computed twice.
    if (position < 0 || position >= m_list->count()) {
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
    } else {
        m_list->setCurrentRow(position);
    }
    onSelectionChanged();
}

void CTarnListView::onSelectionChanged() {
    const auto selected = m_list->selectedItems();
    m_selected = selected.isEmpty() ? -1 : m_list->row(selected.first());
    // Row 0, the Add Device entry, is treated like no selection.
    if (m_selected <= 0) {
        m_infoText.clear();
        m_infoHtml.clear();
        m_info->clear();
        setDeviceButtonsEnabled(false);
        return;
    }
    setDeviceButtonsEnabled(true);
    rebuildInformationText();
}

void CTarnListView::setDeviceButtonsEnabled(bool enabled) {
    for (ViewControl id : {ViewControl::Remove, ViewControl::Property, ViewControl::Preference})
        m_buttons[id]->setEnabled(enabled);
}

// Reads device m_selected - 1 and its progress; if the read fails, the text becomes empty.
void CTarnListView::rebuildInformationText() {
    DeviceRecord device;
    if (m_selected >= 1 && m_document.readDevice(m_selected - 1, device))
        m_infoText = pellux::informationText(device, m_document.progress(m_selected - 1), m_texts);
    else
        m_infoText.clear();
    // Progress arrives with every block of scan data, mostly without changing the text; laying
    // out rich text again each time would cost the scan more than the rest of a block's work.
    const QString html = informationHtml(m_infoText);
    // Compares the finished HTML with what the edit last received, so equal text costs no setHtml.
    if (html != m_infoHtml) {
        m_infoHtml = html;
        m_info->setHtml(html);
    }
}

bool CTarnListView::selectedDevice(DeviceRecord& out) const {
    // False for row 0, for no selection, or when the document no longer has that index.
    return m_selected >= 1 && m_document.readDevice(m_selected - 1, out);
}

// Add Device is always enabled; the device entries follow contextMenuFor, and terminate appears
// after a separator only when offered.
std::unique_ptr<QMenu> CTarnListView::buildContextMenu() {
    DeviceRecord device;
    const bool known = selectedDevice(device);
    const ContextMenuModel model = contextMenuFor(m_selected, known ? &device : nullptr);
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const std::string& text, UICommand command, bool enabled) {
        QAction* action = menu->addAction(local(text));
        action->setProperty(kCommandProperty, uint32_t(command));
        action->setEnabled(enabled);
    };
    add(m_texts.addDeviceMenu, UICommand::AddDevice, true);
    add(m_texts.removeDeviceMenu, UICommand::RemoveDevice, model.deviceItemsEnabled);
    add(m_texts.propertyMenu, UICommand::Property, model.deviceItemsEnabled);
    add(m_texts.preferenceMenu, UICommand::Preference, model.deviceItemsEnabled);
    if (model.terminateOffered) {
        menu->addSeparator();
        add(m_texts.terminateMenu, UICommand::TerminateScanning, true);
    }
    return menu;
}

void CTarnListView::showContextMenu(const QPoint& globalPos) {
    auto menu = buildContextMenu();
    // exec blocks until the menu closes and gives null when it is dismissed. The chosen command
    // goes to the frame rather than being run here.
    QAction* chosen = menu->exec(globalPos);
    if (chosen != nullptr)
        m_sendToFrame(UICommand(chosen->property(kCommandProperty).toUInt()));
}

void CTarnListView::onDoubleClick(int row) {
    // itemDoubleClicked only reports real items, so the row is 0 for Add Device and 1 or more for
    // a device.
    if (row == 0)
        m_sendToFrame(UICommand::AddDevice);
    else if (row >= 1)
        m_sendToFrame(UICommand::Property);
}

// Returns true for the commands this view carries out and false for any other.
bool CTarnListView::onCommand(UICommand command) {
    switch (command) {
        case UICommand::LayoutControls:
            layoutControls();
            return true;
        case UICommand::RefreshInfoText:
            rebuildInformationText();
            return true;
        case UICommand::ShowStatusBalloon:
            showStatusBalloon();
            return true;
        case UICommand::AddDevice:
            addDevice();
            return true;
        case UICommand::RemoveDevice:
            removeDevice();
            return true;
        case UICommand::Property:
            openPropertySheet(IDevicePropSheet::kStartProperty);
            return true;
        case UICommand::Preference:
            openPropertySheet(IDevicePropSheet::kStartPreference);
            return true;
        case UICommand::About:
            showAbout();
            return true;
        case UICommand::TerminateScanning:
            terminateScanning();
            return true;
        default:
            return false;
    }
}

DialogContext CTarnListView::dialogContext() {
    return DialogContext{&m_document, window(), m_sendToFrame};
}

uint32_t CTarnListView::messageFlags() const {
    // Adds right-to-left reading to every message box when the texts are right-to-left.
    return m_texts.rightToLeft ? platform::MB_RTLREADING : 0;
}

void CTarnListView::addDevice() {
    // A second wizard would register over the first; the open one is brought forward instead.
    if (IAddDeviceWizard* open = m_document.openWizard()) {
        open->bringToFront();
        return;
    }
    // The limit is checked before any wizard is created, so a full list shows the two warning
    // lines and nothing else.
    if (m_document.deviceCount() >= kMaxDevices) {
        platform::messageBox(m_texts.tooManyDevices1 + "\n" + m_texts.tooManyDevices2,
                             m_document.messageTitle(), platform::MB_ICONWARNING | messageFlags());
        return;
    }
    std::unique_ptr<IAddDeviceWizard> wizard =
        dialogFactory().createWizard(dialogContext(), m_texts.addDeviceSheetTitle);
    if (!wizard)
        return;
    wizard->setMessageTitle(m_document.messageTitle());
    // If registration fails, the wizard is destroyed unrun at return.
    if (!m_document.registerWizard(wizard.get()))
        return;
    // The pending address is taken only after registration succeeds, so a refused wizard leaves it
    // in place.
    const std::string address = m_document.takePendingAddress();
    if (!address.empty())
        wizard->setPresetAddress(address);
    // Only a wizard that ends with success queues its device. It is unregistered before unique_ptr
    // destroys it at scope end.
    if (wizard->runModal())
        m_document.queueAddedDevice(wizard->deviceRecord());
    m_document.unregisterWizard(wizard.get());
}

void CTarnListView::removeDevice() {
    if (m_selected < 1)
        return;
    // The user confirms first; the record is read afterwards, so the Scanning and LogIn checks use
    // the state at the time of the answer.
    if (platform::messageBox(m_texts.confirmRemove, m_document.messageTitle(),
                             platform::MB_YESNO | platform::MB_ICONQUESTION | messageFlags()) !=
        platform::IDYES)
        return;
    DeviceRecord device;
    if (selectedDevice(device)) {
        if (device.state == int32_t(DeviceState::Scanning)) {
            platform::messageBox(m_texts.cannotRemoveScanning, m_document.messageTitle(),
                                 platform::MB_ICONWARNING | messageFlags());
        } else if (device.state == int32_t(DeviceState::LogIn)) {
            platform::messageBox(m_texts.cannotRemoveLogIn, m_document.messageTitle(),
                                 platform::MB_ICONWARNING | messageFlags());
        } else {
            m_document.queueRemovedDevice(device);
        }
    }
    // Called on every path past the confirmation, including when removal was refused.
    m_document.fireDeviceRemovedIfQueued();
}

void CTarnListView::openPropertySheet(int startMode) {
    // Only one property sheet may be open at a time, and row 0 has none.
    if (m_selected < 1 || m_document.openPropertySheet() != nullptr)
        return;
    const int index = m_selected - 1;
    std::unique_ptr<IDevicePropSheet> sheet =
        dialogFactory().createPropertySheet(dialogContext(), m_texts.propertySheetTitle);
    if (!sheet)
        return;
    sheet->setMessageTitle(m_document.messageTitle());
    // The sheet is registered with the device index and the start mode before it runs; if
    // registration fails, nothing runs.
    if (!m_document.registerPropertySheet(sheet.get(), index, startMode))
        return;
    if (sheet->runModal()) {
        DeviceRecord device{};
        if (sheet->collectDeviceRecord(device))
            m_document.queueChangedDevice(device);
        auto preference = std::make_unique<PreferenceRecord>();
        // The preference record is zeroed before the sheet fills it; it is queued only when
        // collectPreferenceRecord succeeds.
        std::memset(preference.get(), 0, sizeof(PreferenceRecord));
        if (sheet->collectPreferenceRecord(*preference))
            m_document.queueChangedPreference(*preference);
    }
    m_document.unregisterPropertySheet(sheet.get());
}

void CTarnListView::terminateScanning() {
    if (platform::messageBox(m_texts.confirmTerminate, m_document.messageTitle(),
                             platform::MB_YESNO | platform::MB_ICONQUESTION | messageFlags()) !=
        platform::IDYES)
        return;
    DeviceRecord device;
    // The selected record is read again after the question; the terminate event carries its
    // discovery address, and nothing is sent when no record remains.
    if (selectedDevice(device))
        m_document.fireEvent(UIEvent::TerminateScan, device.discovery.address);
}

void CTarnListView::showAbout() {
    // Only one about box at a time; a second request raises the open one.
    if (IAboutBox* open = m_document.openAboutBox()) {
        open->bringToFront();
        return;
    }
    std::unique_ptr<IAboutBox> box = dialogFactory().createAboutBox(dialogContext());
    if (!box)
        return;
    m_document.registerAboutBox(box.get());
    box->runModal();
    m_document.unregisterAboutBox(box.get());
}

void CTarnListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every resize recomputes all control rectangles from viewLayout.
    layoutControls();
}

bool CTarnListView::eventFilter(QObject* watched, QEvent* event) {
    // Only the list's viewport is watched. The base filter's answer is returned, so the list still
    // receives every event.
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            hoverMoved(move->position().toPoint());
            // Stored on each move, so the balloon appears where the pointer last was when the
            // timer fires.
            m_hoverGlobal = move->globalPosition().toPoint();
        } else if (event->type() == QEvent::Leave) {
            stopHoverTimer();
            m_balloon->close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CTarnListView::hoverMoved(const QPoint& pos) {
    // Any movement closes a visible balloon.
    if (m_balloon->isVisible())
        m_balloon->close();
    QListWidgetItem* item = m_list->itemAt(pos);
    const int row = item ? m_list->row(item) : -1;
    // Over row 0 or empty space the previous hover index stays, but no timer is started for it
    // below.
    if (row >= 1)
        m_hoverIndex = row - 1;
    // A repeated report of the same point returns before restarting the timer.
    if (pos == m_hoverPoint)
        return;
    m_hoverPoint = pos;
    stopHoverTimer();
    if (row < 1)
        return;
    // After kHoverDelayMs without movement, the timer stops itself and asks the frame for
    // ShowStatusBalloon.
    m_hoverTimer = platform::timerService().start(kHoverDelayMs, [this] {
        stopHoverTimer();
        m_sendToFrame(UICommand::ShowStatusBalloon);
    });
}

void CTarnListView::stopHoverTimer() {
    // Zero means no timer is running.
    if (m_hoverTimer != 0) {
        platform::timerService().stop(m_hoverTimer);
        m_hoverTimer = 0;
    }
}

void CTarnListView::showStatusBalloon() {
    DeviceRecord device;
    // The device is read when the balloon shows, so its state text is current; if the index no
    // longer exists, nothing is shown.
    if (m_hoverIndex < 0 || !m_document.readDevice(m_hoverIndex, device))
        return;
    m_balloon->showAt(m_hoverGlobal, local(m_texts.stateText(device.state)));
}

}  // namespace pellux
