/*
 * Carries SIGTERM and SIGINT into the Qt event loop. The signal handler writes the signal number
 * into one end of a socket pair, and a QSocketNotifier on the other end wakes the loop, reads that
 * byte and calls the stored function. The pipe and the flag are shared by every bridge in the
 * process, and once the flag is set a further signal ends the process at once.
 */
#include "signal_bridge.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <QSocketNotifier>

namespace pellux {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

void onSignal(int signo) {
    // Both signals are blocked while this runs, so the test and set cannot interleave.
    if (g_signalled)
        _exit(128 + signo);
    g_signalled = 1;
    const char byte = char(signo);
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

SignalBridge::SignalBridge(std::function<void()> onFirstSignal)
    : m_onFirstSignal(std::move(onFirstSignal)) {
    // The socket pair is made once per process and then reused. When it cannot be made, no handler
    // is installed and installed() reports false.
    if (g_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    g_signalled = 0;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        [[maybe_unused]] ssize_t n = read(g_pipe[0], &byte, 1);
        if (m_onFirstSignal)
            m_onFirstSignal();
    });
    // The handlers are installed only after the notifier is listening, so the first signal's byte
    // always has a reader.
    setHandler(onSignal);
}

// Only a bridge that installed the handlers restores the default action, so a later signal ends
// the process the usual way.
SignalBridge::~SignalBridge() {
    if (m_notifier)
        setHandler(SIG_DFL);
}

}  // namespace pellux
