#include "session_monitor.h"

#include "mainctrl/events.h"
#include "platform/log.h"
#include "platform/message_window.h"
#include "platform/session_notifier.h"

namespace pellux {

using platform::debugf;
using platform::LogCategory;

SessionMonitor::SessionMonitor(platform::MessageWindow& window) : m_window(window) {
    platform::SessionSignals handlers;
    handlers.prepareForSleep = [this](bool starting) { prepareForSleep(starting); };
    handlers.lockChanged = [this](bool locked) { lockChanged(locked); };
    handlers.sessionEnding = [this] { sessionEnding(); };
    handlers.shutdownStarting = [this] { shutdownStarting(); };
    handlers.activeChanged = [this](bool active) { activeChanged(active); };
    m_notifier = platform::createSessionNotifier(std::move(handlers));
    if (m_notifier && m_notifier->available())
        m_notifier->takeSleepDelay();
    else
        debugf(LogCategory::MainCtrl, "no session service: session and power changes unseen");
}

SessionMonitor::~SessionMonitor() = default;

bool SessionMonitor::allowSuspend() {
    const intptr_t answer =
        m_window.send(platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::QuerySuspend), 0);
    return answer != kBroadcastQueryDeny;
}

void SessionMonitor::prepareForSleep(bool starting) {
    if (starting) {
        if (!allowSuspend()) {
            // Keep the delay: the suspend waits until the scan ends or the service gives up.
            m_heldBack = true;
            return;
        }
        m_heldBack = false;
        m_window.send(platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::Suspend), 0);
        if (m_notifier)
            m_notifier->releaseSleepDelay();
        return;
    }
    m_heldBack = false;
    m_window.send(platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::ResumeSuspend), 0);
    // Ready to answer the next suspend.
    if (m_notifier && !m_notifier->holdsSleepDelay())
        m_notifier->takeSleepDelay();
}

void SessionMonitor::scanningEnded() {
    if (!m_heldBack)
        return;
    if (!allowSuspend())
        return;
    m_heldBack = false;
    m_window.send(platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::Suspend), 0);
    if (m_notifier)
        m_notifier->releaseSleepDelay();
}

void SessionMonitor::lockChanged(bool locked) {
    m_window.send(platform::WM_WTSSESSION_CHANGE,
                  uintptr_t(locked ? SessionChange::Lock : SessionChange::Unlock), 0);
}

// Switching users is the console disconnect and connect of the Windows session notices.
// Only a change counts: the service may repeat the value it reported before.
void SessionMonitor::activeChanged(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    m_window.send(
        platform::WM_WTSSESSION_CHANGE,
        uintptr_t(active ? SessionChange::ConsoleConnect : SessionChange::ConsoleDisconnect), 0);
}

void SessionMonitor::sessionEnding() {
    // The service may report the end more than once (state change, then removal).
    if (m_ended)
        return;
    m_ended = true;
    m_window.send(platform::WM_WTSSESSION_CHANGE, uintptr_t(SessionChange::Logoff), 0);
}

void SessionMonitor::shutdownStarting() {
    m_window.send(platform::WM_QUERYENDSESSION, 0, 0);
}

}  // namespace pellux
