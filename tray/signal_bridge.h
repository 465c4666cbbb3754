#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pellux {

// SIGTERM and SIGINT reach the event loop as one call of the handler, which starts the
// orderly close; a second signal ends the process at once, in case that close hangs.
class SignalBridge {
public:
    explicit SignalBridge(std::function<void()> onFirstSignal);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    bool installed() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onFirstSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace pellux
