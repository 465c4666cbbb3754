#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// What the desktop's session and power service reports.
struct SessionSignals {
    // true before the machine sleeps, false after it woke up.
    std::function<void(bool starting)> prepareForSleep;
    std::function<void(bool locked)> lockChanged;
    // Our login session is ending (log-off), or the machine is shutting down.
    std::function<void()> sessionEnding;
    std::function<void()> shutdownStarting;
    // Our session became the seat's active one (true) or another user's session took the
    // seat (false): fast user switching.
    std::function<void(bool active)> activeChanged;
};

// Session and power notifications, and the hold on a coming suspend.
class SessionNotifier {
public:
    virtual ~SessionNotifier() = default;
    // False when no session service is reachable: nothing is then reported and suspends are
    // never held back.
    virtual bool available() const = 0;
    // While held, a suspend waits for the release (up to the service's own limit).
    virtual void takeSleepDelay() = 0;
    virtual void releaseSleepDelay() = 0;
    virtual bool holdsSleepDelay() const = 0;
};

using SessionNotifierFactory = std::function<std::unique_ptr<SessionNotifier>(SessionSignals)>;

// systemd-logind on the system bus, or on the bus at busAddress when it is given.
std::unique_ptr<SessionNotifier> createLogindNotifier(SessionSignals handlers,
                                                      const std::string& busAddress = {});

// The notifier the program uses: logind, unless a test installed its own factory.
std::unique_ptr<SessionNotifier> createSessionNotifier(SessionSignals handlers);
void setSessionNotifierFactory(SessionNotifierFactory factory);

}  // namespace platform
