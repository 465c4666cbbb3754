#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/interfaces.h"
#include "common/requests.h"
#include "tray/autostart.h"
#include "tray/command_line.h"
#include "tray/system_tray.h"
#include "tray/tray_state.h"

namespace platform {
class MessageWindow;
}

namespace pellux {

class OptionDialog;

inline constexpr const char* kFrameTitle = "PXCSysTrayUI_TALIX";
constexpr uint32_t kMsgMainCtrlEvent = 0x600;
constexpr uint32_t kMsgTrayNotify = 0x40A;
// Opens the wizard at the address the command line or the hand-off gave, once the loop runs.
constexpr uint32_t kMsgAddDeviceAt = 0x601;
constexpr uint32_t kTrayIconId = 136;

// The invisible main frame: owns the main control, the tray icon and the autostart flag, and
// turns menu commands, the command line and the main control's events into actions.
class CSTMainFrame {
public:
    struct Services {
        // Whether a notification area exists to hold the icon.
        std::function<bool()> trayAvailable;
        // Ends the message loop once the frame has closed.
        std::function<void()> quit;
        Autostart autostart;
    };
    static Services defaultServices();

    CSTMainFrame();
    explicit CSTMainFrame(Services services);
    ~CSTMainFrame();
    CSTMainFrame(const CSTMainFrame&) = delete;
    CSTMainFrame& operator=(const CSTMainFrame&) = delete;

    // The creation steps; false when the frame could not be created and the program ends.
    bool create();
    // What the command line asks for, once the frame and the main control exist.
    void actOnCommandLine(const CommandLine& commandLine);

    platform::MessageWindow& window() { return *m_window; }
    bool closed() const { return m_closed; }
    const CSystemTray& tray() const { return m_tray; }
    CSystemTray& tray() { return m_tray; }
    bool autostart() const { return m_autostart; }
    bool rightToLeft() const { return m_rightToLeft; }
    OptionDialog* optionDialog() const { return m_optionDialog; }

private:
    class EventSink;

    intptr_t handle(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool createMainControl();
    void onCommand(uint32_t command);
    void onMainCtrlEvent(int32_t state);
    void showState(TrayState state);
    void showOptionDialog();
    void deliverWaitingAddress();
    void addDeviceAt(const std::string& address);
    void requestPendingAddress();
    void close();
    HRESULT request(MainCtrlRequest r, int32_t* pnRsvd = nullptr, uintptr_t dwpData = 0);

    Services m_services;
    // Declared first so that it goes last: the tray icon sends to it until removed.
    std::unique_ptr<platform::MessageWindow> m_window;
    std::unique_ptr<EventSink> m_sink;
    // Released before the sink it may still hold.
    std::unique_ptr<IComponent> m_component;
    IMainCtrlHandler* m_mainCtrl = nullptr;
    uint32_t m_cookie = 0;
    bool m_autostart = false;
    // Set once the entry was read, so that a start that fails earlier leaves it alone.
    bool m_autostartRead = false;
    std::array<std::string, kTrayStateCount> m_tooltips;
    OptionDialog* m_optionDialog = nullptr;
    std::optional<std::string> m_pendingAddress;
    CSystemTray m_tray;
    bool m_rightToLeft = false;
    bool m_closing = false;
    bool m_closed = false;
};

// The waiting address setting in the tray program's data file.
std::string dataFilePath();
// Where it goes instead when the program's folder cannot be written:
// $XDG_CONFIG_HOME/Ulvar KV Pellux/PXCST.dat.
std::string userHandOffPath();
inline constexpr const char* kUserConfigFolder = "Ulvar KV Pellux";

}  // namespace pellux
