/*
 * Runs the invisible main frame. `create` first makes a message window, then the tray icon, the
 * menu texts and the cached tooltips, then the main control. The main control's events come back
 * through `EventSink` as messages to that window. Menu commands, tray clicks and those events all
 * arrive in `handle`, which dispatches them to requests, the option dialog or `close`. `close`
 * runs once and saves the autostart flag, shuts the main control down, unadvises, and removes the
 * icon and window before calling quit. An address for the add-device wizard can be handed over
 * through the data file or the user's config folder and is taken once.
 */
#include "tray_frame.h"

#include <filesystem>
#include <system_error>

#include <QSystemTrayIcon>

#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/ini.h"
#include "platform/loader.h"
#include "platform/log.h"
#include "platform/message_window.h"
#include "platform/notifications.h"
#include "platform/paths.h"
#include "tray/option_dialog.h"
#include "tray/tray_icons.h"

namespace pellux {

namespace {

using platform::LogCategory;

// Pairs a key in the `PopupMenu` section with the text used when that key is missing or empty.
struct MenuText {
    const char* key;
    const char* builtIn;
};
// In the order of the tray's menu slots.
constexpr MenuText kMenuTexts[kMenuSlots] = {
    {"Open", "Open..."},   {"AddDevice", "Add Device..."},
    {"About", "About..."}, {"Option", "Option..."},
    {"Exit", "Exit"},
};

std::string trayText(const char* section, const char* key, const char* builtIn) {
    return text(TextModule::Tray, section, key, builtIn);
}

// Checks for either a carriage return or a line feed, so both kinds of line break are caught.
bool hasLineBreak(const std::string& value) {
    return value.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string dataFilePath() {
    const std::string dir = platform::executableDir();
    // An unknown executable folder gives an empty path rather than a path relative to the current
    // folder.
    return dir.empty() ? std::string() : dir + "/" + textFileName(TextModule::Tray);
}

std::string userHandOffPath() {
    return platform::configHome() + "/" + kUserConfigFolder + "/" + textFileName(TextModule::Tray);
}

namespace {

constexpr const char* kRemoteSection = "RemoteMode";
constexpr const char* kNewAddressKey = "NEWIP";

// Beside the program as before; an installed copy's folder is read-only, so the user's own
// configuration folder takes the address instead.
bool storeWaitingAddress(const std::string& address) {
    // The data file is tried first. Only if that write fails does the user's folder get the
    // address.
    if (platform::writeProfileString(dataFilePath(), kRemoteSection, kNewAddressKey, address))
        return true;
    const std::string path = userHandOffPath();
    std::error_code ignored;
    // Errors are ignored here because a folder that cannot be made also makes the following write
    // fail, and that result is returned.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return platform::writeProfileString(path, kRemoteSection, kNewAddressKey, address);
}

// The waiting address from wherever it was stored, emptied there first, so that it is
// offered once even if the wizard fails.
std::string takeWaitingAddress() {
    // The first non-empty value wins and only that location is cleared. An address in the other
    // location stays for a later start.
    for (const std::string& path : {dataFilePath(), userHandOffPath()}) {
        const std::string address =
            platform::readProfileString(path, kRemoteSection, kNewAddressKey, "");
        if (!address.empty()) {
            platform::writeProfileString(path, kRemoteSection, kNewAddressKey, "");
            return address;
        }
    }
    return {};
}

}  // namespace

// Turns the main control's events into message 0x600 to the frame.
class CSTMainFrame::EventSink : public IMainCtrlEvents {
public:
    explicit EventSink(platform::MessageWindow* window) : m_window(window) {}
    HRESULT CtrlEventService(int32_t nID) override {
        // The ID is widened through `uint32_t`, so `handle` can narrow it back unchanged. For
        // example, -1 travels as 0xFFFFFFFF and returns as -1, then the invalid-state check
        // rejects it.
        m_window->send(kMsgMainCtrlEvent, uintptr_t(uint32_t(nID)), 0);
        return S_OK;
    }

private:
    platform::MessageWindow* m_window;
};

CSTMainFrame::Services CSTMainFrame::defaultServices() {
    return Services{[] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                    [] { platform::quitEventLoop(0); }, Autostart()};
}

CSTMainFrame::CSTMainFrame() : CSTMainFrame(defaultServices()) {}

CSTMainFrame::CSTMainFrame(Services services) : m_services(std::move(services)) {}

// A frame whose creation failed at the tray step is already closed and is skipped here too.
CSTMainFrame::~CSTMainFrame() {
    // Whatever ended the loop, the components still get their orderly shutdown.
    if (m_window && !m_closed)
        close();
}

bool CSTMainFrame::create() {
    // The window must exist first: the tray icon, the event sink and every posted command send to
    // it.
    m_window = std::make_unique<platform::MessageWindow>(
        kFrameTitle, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return handle(message, wParam, lParam);
        });

    if (!m_tray.create(m_window.get(), kMsgTrayNotify, trayText("Tooltip", "ProjectName", "Pellux"),
                       informationIcon(), kTrayIconId)) {
        // This step fails before any main control or quit handling exists, so it ends directly
        // instead of going through `close`.
        m_window->destroy();
        m_closed = true;
        return false;
    }

    m_rightToLeft = pellux::rightToLeft(TextModule::Tray, "RTL", "RTL");
    m_tray.setRightToLeft(m_rightToLeft);
    for (int slot = 0; slot < kMenuSlots; ++slot)
        m_tray.setMenuText(slot,
                           trayText("PopupMenu", kMenuTexts[slot].key, kMenuTexts[slot].builtIn));
    m_tray.setDefaultMenuItem(0, true);

    // Tooltips for states 1 to `kTrayStateCount` are cached at index `state - 1`, so the data file
    // is read only once per start.
    for (int32_t state = 1; state <= kTrayStateCount; ++state) {
        const auto row = trayStateRow(state);
        m_tooltips[size_t(state - 1)] = trayText("Tooltip", row->key, row->builtIn);
    }

    if (!createMainControl()) {
        // The close message is sent, not posted, so `close` has run when `create` returns. Because
        // `m_autostartRead` is still false, the autostart entry is left untouched.
        m_window->send(platform::WM_CLOSE, 0, 0);
        return false;
    }

    // The flag is read only after the main control exists. `m_autostartRead` then lets every later
    // close write it back.
    m_autostart = m_services.autostart.read();
    if (m_autostart)
        m_services.autostart.refresh();
    m_autostartRead = true;

    int32_t count = 0;
    // The count stays 0 if the main control does not write it. For example, 1 gives Disconnected,
    // 0 gives the no-device text, and 2 or 32 give the several-devices text.
    request(MainCtrlRequest::GetDeviceCount, &count);
    if (count == 1) {
        m_tray.setIcon(TrayIcon::Disconnected);
        m_tray.setTooltip(m_tooltips[size_t(TrayState::Disconnected) - 1]);
    } else {
        m_tray.setIcon(TrayIcon::Printer);
        const TrayState text = count == 0 ? TrayState::NoDevice : TrayState::SeveralDevices;
        m_tray.setTooltip(m_tooltips[size_t(text) - 1]);
    }
    return true;
}

// Each failure logs its reason and returns false before `m_mainCtrl` is set, so the following
// close makes no request and does not unadvise.
bool CSTMainFrame::createMainControl() {
    platform::CreateResult created = platform::createComponent(kMainCtrlLibrary);
    m_component.reset(created.component);
    // A missing interface is not a failure by itself; a missing object is.
    if (failed(created.result) && created.result != E_NOINTERFACE) {
        platform::debugf(LogCategory::Tray, "%s (%s)", resultText(created.result),
                         created.error.c_str());
        return false;
    }
    // An object without the handler interface, including one reported as `E_NOINTERFACE`, ends
    // here.
    auto* mainCtrl = dynamic_cast<IMainCtrlHandler*>(m_component.get());
    if (!mainCtrl) {
        platform::debugOut(LogCategory::Tray, resultText(E_NOINTERFACE));
        return false;
    }
    const HRESULT init = mainCtrl->Initialize();
    // Only an exact `S_OK` passes, so `S_FALSE` is treated as a failure too.
    if (init != S_OK) {
        platform::debugOut(LogCategory::Tray, resultText(init));
        return false;
    }
    // The sink is created before `Advise` and lives as long as the frame, because the main control
    // may call it until `Unadvise`.
    m_sink = std::make_unique<EventSink>(m_window.get());
    const HRESULT advised = mainCtrl->Advise(m_sink.get(), &m_cookie);
    if (failed(advised)) {
        platform::debugOut(LogCategory::Tray, "Cannot recieve events");
        platform::debugOut(LogCategory::Tray, resultText(advised));
        return false;
    }
    m_mainCtrl = mainCtrl;
    return true;
}

// In remote mode, an add-scanner line with an address only stores that address and posts Exit. Any
// other remote line falls through to the notification-area check. Otherwise the device window
// opens unless the UI is hidden. The add-scanner option then either opens the wizard at its
// address or posts Add Device, and without that option a stored address is delivered.
void CSTMainFrame::actOnCommandLine(const CommandLine& commandLine) {
    bool shown = false;
    if (commandLine.remote) {
        if (commandLine.addScanner && commandLine.address) {
            // A line break would let the command line add keys to the data file.
            if (hasLineBreak(*commandLine.address))
                platform::debugOut(LogCategory::Tray, "address with a line break not stored");
            else if (!storeWaitingAddress(*commandLine.address))
                platform::debugOut(LogCategory::Tray, "waiting address not stored");
            // Exit is posted, so the frame closes once the message loop is running.
            m_window->post(WM_COMMAND, uintptr_t(FrameCommand::Exit), 0);
            return;
        }
    } else {
        if (!commandLine.hideUi) {
            request(MainCtrlRequest::ShowDeviceWindow);
            shown = true;
        }
        if (!commandLine.addScanner)
            deliverWaitingAddress();
        else if (commandLine.address)
            addDeviceAt(*commandLine.address);
        else
            m_window->post(WM_COMMAND, uintptr_t(FrameCommand::AddDevice), 0);
    }
    // Without a notification area the device window is the program's only way in.
    if (!shown && m_services.trayAvailable && !m_services.trayAvailable()) {
        platform::debugOut(LogCategory::Tray, "no notification area: showing the device window");
        request(MainCtrlRequest::ShowDeviceWindow);
    }
}

void CSTMainFrame::deliverWaitingAddress() {
    const std::string address = takeWaitingAddress();
    if (address.empty())
        return;
    addDeviceAt(address);
}

void CSTMainFrame::addDeviceAt(const std::string& address) {
    platform::debugf(LogCategory::Tray, "add device at %s", address.c_str());
    // The wizard is modal: opened before the message loop runs, its own loop would be the
    // only one, and a close asked for meanwhile would end a loop that has not started yet.
    m_pendingAddress = address;
    // The address is kept until the posted message is handled.
    m_window->post(kMsgAddDeviceAt, 0, 0);
}

void CSTMainFrame::requestPendingAddress() {
    if (!m_pendingAddress)
        return;
    // The address is cleared before the request, so a second `kMsgAddDeviceAt` handled while the
    // wizard runs returns at once.
    const std::string address = std::move(*m_pendingAddress);
    m_pendingAddress.reset();
    int32_t reserved = 0;
    // The pointer refers to the local string, which stays alive for the whole synchronous call.
    request(MainCtrlRequest::AddDeviceAtAddress, &reserved, uintptr_t(address.c_str()));
}

HRESULT CSTMainFrame::request(MainCtrlRequest r, int32_t* pnRsvd, uintptr_t dwpData) {
    // Without a main control every request is skipped and reports success.
    if (!m_mainCtrl)
        return S_OK;
    platform::debugf(LogCategory::Tray, "main control request %d", id(r));
    const HRESULT hr = m_mainCtrl->RequestMainCtrlService(id(r), pnRsvd, dwpData);
    if (failed(hr))
        platform::debugOut(LogCategory::Tray, resultText(hr));
    return hr;
}

// Every message returns 0. Messages not listed are ignored.
intptr_t CSTMainFrame::handle(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    switch (message) {
        case platform::WM_CLOSE:
            close();
            return 0;
        case WM_COMMAND:
            onCommand(uint32_t(wParam));
            return 0;
        case kMsgMainCtrlEvent:
            onMainCtrlEvent(int32_t(uint32_t(wParam)));
            return 0;
        case kMsgAddDeviceAt:
            requestPendingAddress();
            return 0;
        default:
            return 0;
    }
}

void CSTMainFrame::onCommand(uint32_t command) {
    // A value that matches no command falls through the switch and does nothing.
    switch (FrameCommand(command)) {
        case FrameCommand::Open:
            request(MainCtrlRequest::ShowDeviceWindow);
            break;
        case FrameCommand::AddDevice:
            request(MainCtrlRequest::AddDevice);
            break;
        case FrameCommand::About:
            request(MainCtrlRequest::ShowAbout);
            break;
        case FrameCommand::Option:
            showOptionDialog();
            break;
        case FrameCommand::Exit:
            close();
            break;
    }
}

void CSTMainFrame::onMainCtrlEvent(int32_t state) {
    // Out-of-range states such as 0, -1 or 11 are rejected here, so `showState` can rely on a
    // valid row.
    if (!trayStateRow(state)) {
        platform::debugf(LogCategory::Tray, "Not support ID NO.%d in OnMainCtrlEvent().", state);
        return;
    }
    showState(TrayState(state));
}

void CSTMainFrame::showState(TrayState state) {
    const auto row = trayStateRow(int32_t(state));
    m_tray.setIcon(row->icon);
    // The tooltip comes from the cache filled in `create`, at index `state - 1`.
    m_tray.setTooltip(m_tooltips[size_t(state) - 1]);
}

void CSTMainFrame::showOptionDialog() {
    // A second request while the dialog is open only brings the existing dialog to the front.
    if (m_optionDialog) {
        m_optionDialog->raise();
        m_optionDialog->activateWindow();
        m_optionDialog->setFocus();
        return;
    }
    const bool notifications = platform::notificationsEnabled();
    OptionDialog dialog(m_autostart, notifications, m_rightToLeft);
    m_optionDialog = &dialog;
    // `exec` runs a nested loop. `m_optionDialog` points at the stack dialog only for that time,
    // so `close` can reject it.
    const int result = dialog.exec();
    m_optionDialog = nullptr;
    // A close during the dialog has already saved the flag, so nothing chosen in it is applied.
    if (m_closing)
        return;
    // Only an accepted dialog whose value differs writes the entry.
    if (result == QDialog::Accepted && dialog.autostart() != m_autostart) {
        m_autostart = dialog.autostart();
        m_services.autostart.write(m_autostart);
    }
    if (result == QDialog::Accepted && dialog.notifications() != notifications)
        platform::setNotificationsEnabled(dialog.notifications());
}

void CSTMainFrame::close() {
    // `m_closing` stops a second close, from Exit, `WM_CLOSE` or the destructor, from repeating
    // the steps.
    if (m_closing)
        return;
    m_closing = true;
    // An open option dialog ends unchanged; its loop returns once this close is done.
    if (m_optionDialog)
        m_optionDialog->reject();
    // The flag is saved before shutdown, so the entry is written while the main control is still
    // up.
    if (m_autostartRead)
        m_services.autostart.write(m_autostart);
    if (m_mainCtrl) {
        // Shutdown is requested before `Unadvise`, so events raised during shutdown still reach
        // the sink.
        request(MainCtrlRequest::Shutdown);
        const HRESULT hr = m_mainCtrl->Unadvise(m_cookie);
        if (failed(hr))
            platform::debugOut(LogCategory::Tray, resultText(hr));
        m_mainCtrl = nullptr;
    }
    // The icon is removed before the window it sends to is destroyed.
    m_tray.remove();
    m_window->destroy();
    m_closed = true;
    // Quit comes last, after `m_closed` is set, so the loop ends with the frame fully closed.
    if (m_services.quit)
        m_services.quit();
}

}  // namespace pellux
