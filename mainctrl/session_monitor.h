#pragma once

#include <memory>

namespace platform {
class MessageWindow;
class SessionNotifier;
}  // namespace platform

namespace pellux {

// Turns the desktop's session and power notifications into the hidden window's session and
// power messages, so that one set of handlers serves both. A suspend the handlers refuse
// (a scan is running) is held back with the sleep delay until the scan ends.
class SessionMonitor {
public:
    explicit SessionMonitor(platform::MessageWindow& window);
    ~SessionMonitor();
    SessionMonitor(const SessionMonitor&) = delete;
    SessionMonitor& operator=(const SessionMonitor&) = delete;

    // The last running scan session ended; a held-back suspend may now go ahead.
    void scanningEnded();
    bool suspendHeldBack() const { return m_heldBack; }

private:
    void prepareForSleep(bool starting);
    void lockChanged(bool locked);
    void activeChanged(bool active);
    void sessionEnding();
    void shutdownStarting();
    bool allowSuspend();

    platform::MessageWindow& m_window;
    std::unique_ptr<platform::SessionNotifier> m_notifier;
    bool m_heldBack = false;
    bool m_ended = false;
    // We run inside the active session until the service says otherwise.
    bool m_active = true;
};

}  // namespace pellux
