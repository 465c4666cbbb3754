/*
 * Keeps one RegistrationRecord per stored device, up to kMaxDevices, and drives window timers for
 * each: polling for a lost device, for a registration answer and for status, a guard against a
 * scan that never ends, and a jittered renewal that starts a new search. A timer identifier is a
 * TimerBase plus a device index, which tick decodes; the discovery, registration-wait and resync
 * timers use index 0 and are tracked in global flags. Requests go out through the protocol client,
 * device data comes from the entity client, and timeouts and scan-guard expiry reach the window as
 * synchronous sends. rebuild must fill the entries first, since the per-device calls look them up
 * by index.
 */
#include "scheduler.h"

#include <algorithm>
#include <cstring>

#include "mainctrl/events.h"
#include "mainctrl/messages.h"
#include "platform/log.h"
#include "platform/message_window.h"
#include "platform/timer_service.h"

namespace pellux {

using platform::debugf;
using platform::LogCategory;

namespace {

// Renewal is due lead plus a random 0 to 3999 ms before the timeout the scanner gave.
constexpr uint32_t kRenewalLeadMs = 3000;
constexpr uint32_t kRenewalJitterMs = 4000;
// A scanner timeout shorter than lead plus jitter would give a negative period; renew
// often instead of never.
constexpr uint32_t kRenewalFloorMs = 1000;
constexpr uint32_t kReconnectWaitMs = 200;
constexpr uint32_t kDisconnectWaitMs = 100;
// Polling timers give up once three requests went unanswered.
constexpr uint8_t kMaxAttempts = 2;

// Per-device identifiers run from base to base + kMaxDevices - 1; the global timers use index 0,
// so their identifier is the base itself.
uintptr_t timerId(TimerBase base, int index) {
    return uintptr_t(base) + uintptr_t(index);
}

}  // namespace

// Copies the 8 userId bytes, pin and address; pinMode is 1 when the discovery exception flags
// carry kPinDigest, else 0, and the flags and attempt counters start at zero.
RegistrationRecord registrationFromDevice(const DeviceRecord& device) {
    RegistrationRecord record{};
    std::memcpy(record.userId, device.userId, 8);
    record.pin = uint32_t(device.pin);
    record.address = device.discovery.address;
    record.pinMode = (device.discovery.exceptionFlags & exception_flags::kPinDigest) ? 1 : 0;
    return record;
}

CScheduler::CScheduler(platform::MessageWindow& window, ProtocolClient& protocol,
                       EntityClient& entity, UIClient& ui, platform::TimerService& clock,
                       Random random)
    : m_window(window),
      m_protocol(protocol),
      m_entity(entity),
      m_ui(ui),
      m_clock(clock),
      m_random(std::move(random)) {}

// A negative or past-the-end index gives null, which the per-device methods turn into a 0 return,
// -1 or an early exit.
RegistrationRecord* CScheduler::at(int index) {
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    return &m_entries[size_t(index)];
}

const RegistrationRecord* CScheduler::entry(int index) const {
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    return &m_entries[size_t(index)];
}

void CScheduler::setTimer(TimerBase base, int index, uint32_t periodMs) {
    m_window.setTimer(timerId(base, index), periodMs);
}

void CScheduler::killTimer(TimerBase base, int index) {
    m_window.killTimer(timerId(base, index));
}

void CScheduler::sendToWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    m_window.send(message, wParam, lParam);
}

// Example: given 60000 and a jitter of 1500, cut is 4500 and the period 55500; given 4000 and a
// jitter of 0, 4000 is not above 3000 + 1000, so the floor of 1000 is returned.
uint32_t CScheduler::renewalPeriod(uint32_t givenMs) {
    const uint32_t jitter = m_random() % kRenewalJitterMs;
    const uint64_t cut = uint64_t(kRenewalLeadMs) + jitter;
    if (givenMs <= cut + kRenewalFloorMs)
        return kRenewalFloorMs;
    return uint32_t(givenMs - cut);
}

// Returns 1 when a timer was set, 0 for an index without an entry or a base with no start case; a
// periodMs of 0 selects the kind's default. The global kinds ignore index.
int CScheduler::start(TimerBase base, int index, uint32_t periodMs) {
    switch (base) {
        case TimerBase::Discovery:
            startDiscoveryWindow();
            return 1;
        case TimerBase::RegistrationWait:
            startRegistrationWait();
            return 1;
        case TimerBase::Resync:
            setTimer(TimerBase::Resync, 0, periodMs ? periodMs : kResyncPeriodMs);
            return 1;
        default:
            break;
    }
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return 0;
    switch (base) {
        case TimerBase::FindDevice:
            e->attempts[kFindAttempt] = 0;
            e->timerFlags |= timer_flag::kFindDevice;
            setTimer(base, index, periodMs ? periodMs : kFindDevicePeriodMs);
            return 1;
        case TimerBase::Registration:
            e->attempts[kRegistrationAttempt] = 0;
            e->timerFlags |= timer_flag::kRegistration;
            setTimer(base, index, periodMs ? periodMs : kRegistrationPeriodMs);
            // Registration and Status send their first request at once, so it counts as attempt 1;
            // FindDevice waits for its first tick.
            sendRegistration(index);
            return 1;
        case TimerBase::Status:
            e->attempts[kStatusAttempt] = 0;
            e->timerFlags |= timer_flag::kStatus;
            setTimer(base, index, periodMs ? periodMs : kStatusPeriodMs);
            sendStatus(index);
            return 1;
        case TimerBase::ScanGuard:
            e->timerFlags |= timer_flag::kScanGuard;
            setTimer(base, index, periodMs ? periodMs : kScanGuardDefaultMs);
            return 1;
        // No flag records renewal, so running() never reports it; each start also begins a search
        // at once unless the device is scanning.
        case TimerBase::Renewal:
            setTimer(base, index, renewalPeriod(periodMs ? periodMs : kRenewalDefaultMs));
            if (!running(TimerBase::ScanGuard, index))
                start(TimerBase::FindDevice, index);
            return 1;
        default:
            return 0;
    }
}

// The timer is killed even when the index has no entry.
void CScheduler::stopPolling(TimerBase base, int index, uint32_t flag, Attempt attempt) {
    if (RegistrationRecord* e = at(index)) {
        e->timerFlags &= ~flag;
        e->attempts[attempt] = 0;
    }
    killTimer(base, index);
}

void CScheduler::stop(TimerBase base, int index) {
    switch (base) {
        case TimerBase::FindDevice:
            stopPolling(base, index, timer_flag::kFindDevice, kFindAttempt);
            break;
        case TimerBase::Registration:
            stopPolling(base, index, timer_flag::kRegistration, kRegistrationAttempt);
            break;
        case TimerBase::Status:
            stopPolling(base, index, timer_flag::kStatus, kStatusAttempt);
            break;
        case TimerBase::ScanGuard: {
            // Only the stop that turns off the last running guard calls m_guardsIdle; stopping an
            // idle guard, or one while others still run, does not.
            const bool wasRunning = running(base, index);
            if (RegistrationRecord* e = at(index))
                e->timerFlags &= ~timer_flag::kScanGuard;
            killTimer(base, index);
            if (wasRunning && !anyScanGuardRunning() && m_guardsIdle)
                m_guardsIdle();
            break;
        }
        case TimerBase::Discovery:
            m_globalFlags &= ~global_flag::kDiscovery;
            killTimer(base, 0);
            break;
        case TimerBase::RegistrationWait:
            m_globalFlags &= ~global_flag::kRegistrationWait;
            killTimer(base, 0);
            break;
        default:
            // The renewal timer only stops with the other per-device timers.
            break;
    }
}

// Tracks Discovery, RegistrationWait and the four flagged per-device kinds; Renewal, Resync and
// any other base give false.
bool CScheduler::running(TimerBase base, int index) const {
    switch (base) {
        case TimerBase::Discovery:
            return (m_globalFlags & global_flag::kDiscovery) != 0;
        case TimerBase::RegistrationWait:
            return (m_globalFlags & global_flag::kRegistrationWait) != 0;
        default:
            break;
    }
    const RegistrationRecord* e = entry(index);
    if (e == nullptr)
        return false;
    switch (base) {
        case TimerBase::FindDevice:
            return (e->timerFlags & timer_flag::kFindDevice) != 0;
        case TimerBase::Registration:
            return (e->timerFlags & timer_flag::kRegistration) != 0;
        case TimerBase::Status:
            return (e->timerFlags & timer_flag::kStatus) != 0;
        case TimerBase::ScanGuard:
            return (e->timerFlags & timer_flag::kScanGuard) != 0;
        default:
            return false;
    }
}

bool CScheduler::anyScanGuardRunning() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const RegistrationRecord& e) {
        return (e.timerFlags & timer_flag::kScanGuard) != 0;
    });
}

void CScheduler::tick(uintptr_t identifier) {
    // Ranges are tested in this order, then the three global identifiers by equality; an
    // identifier matching none is ignored.
    auto inRange = [identifier](TimerBase base) {
        return identifier >= uintptr_t(base) && identifier < uintptr_t(base) + kMaxDevices;
    };
    auto indexOf = [identifier](TimerBase base) { return int(identifier - uintptr_t(base)); };

    if (inRange(TimerBase::FindDevice)) {
        tickFindDevice(indexOf(TimerBase::FindDevice));
    } else if (inRange(TimerBase::Registration)) {
        tickRegistration(indexOf(TimerBase::Registration));
    } else if (inRange(TimerBase::Status)) {
        tickStatus(indexOf(TimerBase::Status));
    } else if (inRange(TimerBase::ScanGuard)) {
        expireScanGuard(indexOf(TimerBase::ScanGuard));
    } else if (inRange(TimerBase::Renewal)) {
        const int index = indexOf(TimerBase::Renewal);
        // The renewal timer stays set, so every period an entry not under a scan guard gets a
        // fresh search with its attempt count reset.
        if (at(index) && !running(TimerBase::ScanGuard, index))
            start(TimerBase::FindDevice, index);
    } else if (identifier == uintptr_t(TimerBase::Discovery)) {
        // Stopped on its first tick, so the discovery window fires once before the UI is told it
        // is over.
        stop(TimerBase::Discovery, 0);
        m_ui.discoveryFinished();
    } else if (identifier == uintptr_t(TimerBase::RegistrationWait)) {
        stop(TimerBase::RegistrationWait, 0);
        m_ui.registrationResult(int32_t(RegistrationResult::NoResponse));
    } else if (identifier == uintptr_t(TimerBase::Resync)) {
        resynchronise();
    }
}

void CScheduler::tickFindDevice(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    if (running(TimerBase::ScanGuard, index)) {
        stop(TimerBase::FindDevice, index);
        return;
    }
    if (e->attempts[kFindAttempt] > kMaxAttempts) {
        const uint32_t address = e->address;
        stop(TimerBase::FindDevice, index);
        // From here only the copied address and the index are used, not e: the send runs the
        // window's handler before it returns, and clearUserFlag looks the entry up again.
        sendToWindow(kMsgFindDeviceTimeout, address, 0);
        clearUserFlag(index, user_flag::kReconnectRequested);
        return;
    }
    const uint32_t address = e->address;
    e->attempts[kFindAttempt]++;
    m_protocol.sendFindDevice(address);
}

void CScheduler::tickRegistration(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    if (e->attempts[kRegistrationAttempt] > kMaxAttempts) {
        const uint32_t address = e->address;
        stop(TimerBase::Registration, index);
        sendToWindow(kMsgRegistrationTimeout, address, 0);
        clearUserFlag(index, user_flag::kReconnectRequested);
        return;
    }
    sendRegistration(index);
}

void CScheduler::tickStatus(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    if (e->attempts[kStatusAttempt] > kMaxAttempts) {
        const uint32_t address = e->address;
        stop(TimerBase::Status, index);
        // The main control marks the device Unknown and searches for it again.
        sendToWindow(kMsgStatusTimeout, address, 0);
        return;
    }
    sendStatus(index);
}

void CScheduler::sendRegistration(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    // A scanning device is not polled; its registration polling is stopped instead of sending.
    if (running(TimerBase::ScanGuard, index)) {
        stop(TimerBase::Registration, index);
        return;
    }
    // A fresh request carries only userId, pin and pinMode; the address goes to the protocol as a
    // separate argument.
    RegistrationRecord request{};
    std::memcpy(request.userId, e->userId, 8);
    request.pin = e->pin;
    request.pinMode = e->pinMode;
    const uint32_t address = e->address;
    e->attempts[kRegistrationAttempt]++;
    m_protocol.sendSubscribe(address, request);
}

void CScheduler::sendStatus(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    if (running(TimerBase::ScanGuard, index)) {
        stop(TimerBase::Status, index);
        return;
    }
    const uint32_t address = e->address;
    e->attempts[kStatusAttempt]++;
    m_protocol.sendGetStatus(address);
}

// The guard is stopped first, which may post the idle message, then the device is set to Error and
// a SessionEnd event for its address is sent as kMsgProtocolEvent, the message the protocol sink
// uses.
void CScheduler::expireScanGuard(int index) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return;
    const uint32_t address = e->address;
    debugf(LogCategory::MainCtrl, "\nStop Scanning!!!! in scheduler.!\n");
    stop(TimerBase::ScanGuard, index);
    sendToWindow(kMsgDeviceState, address, intptr_t(DeviceState::Error));
    sendToWindow(kMsgProtocolEvent, uintptr_t(ProtocolEvent::SessionEnd), intptr_t(address));
}

void CScheduler::startDiscoveryWindow() {
    DiscoveryRecord request = m_ui.discoveryRequest();
    m_protocol.sendDiscovery(request);
    m_globalFlags |= global_flag::kDiscovery;
    setTimer(TimerBase::Discovery, 0, kDiscoveryWindowMs);
}

void CScheduler::startRegistrationWait() {
    // The address is taken out and zeroed in the record before sending; with no request from the
    // UI the wait still starts and its expiry reports NoResponse.
    if (auto request = m_ui.registrationRequest()) {
        const uint32_t address = request->address;
        request->address = 0;
        m_protocol.sendSubscribe(address, *request);
    }
    m_globalFlags |= global_flag::kRegistrationWait;
    setTimer(TimerBase::RegistrationWait, 0, kRegistrationWaitMs);
}

// Entries are rebuilt from the entity. Example: a device neither Scanning nor Disconnected with a
// 60000 ms timeout gets a renewal of 53001 to 57000 ms, an immediate search and status polling; a
// Disconnected one with no timeout gets only a search.
void CScheduler::rebuild() {
    m_entries.clear();
    std::vector<DeviceRecord> devices;
    // Timer identifiers of the per-device ranges would overlap beyond 32 devices.
    const int32_t count = std::clamp(m_entity.deviceCount(), 0, int32_t(kMaxDevices));
    for (int32_t i = 0; i < count; ++i) {
        const DeviceRecord device = m_entity.device(i);
        devices.push_back(device);
        m_entries.push_back(registrationFromDevice(device));
    }
    for (int i = 0; i < int(devices.size()); ++i) {
        const DeviceState state = DeviceState(devices[size_t(i)].state);
        const int32_t timeout = devices[size_t(i)].registrationTimeoutMs;
        if (state == DeviceState::Scanning)
            start(TimerBase::ScanGuard, i, 0);
        if (timeout != 0) {
            start(TimerBase::Renewal, i, uint32_t(timeout));
            if (state != DeviceState::Disconnected)
                start(TimerBase::Status, i, 0);
        } else if (state == DeviceState::Disconnected) {
            start(TimerBase::FindDevice, i, 0);
        } else {
            start(TimerBase::Status, i, 0);
        }
    }
    // The resync timer starts with its default period after every rebuild.
    start(TimerBase::Resync, 0, 0);
}

// States are read fresh from the entity, and restarting a poll resets its attempt count; an index
// beyond m_entries makes start return 0 and is skipped that way.
void CScheduler::resynchronise() {
    const int32_t count = std::clamp(m_entity.deviceCount(), 0, int32_t(kMaxDevices));
    for (int32_t i = 0; i < count; ++i) {
        if (running(TimerBase::ScanGuard, i))
            continue;
        const DeviceRecord device = m_entity.device(i);
        if (DeviceState(device.state) == DeviceState::Disconnected)
            start(TimerBase::FindDevice, i, 0);
        else
            start(TimerBase::Status, i, 0);
    }
}

// Guards are killed directly rather than through stop, so m_guardsIdle is not called; with renewal
// and resync gone, nothing restarts on its own until rebuild.
void CScheduler::stopPerDeviceTimers() {
    for (int i = 0; i < int(m_entries.size()); ++i) {
        killTimer(TimerBase::Renewal, i);
        killTimer(TimerBase::ScanGuard, i);
        if (RegistrationRecord* e = at(i))
            e->timerFlags &= ~timer_flag::kScanGuard;
        stop(TimerBase::Registration, i);
        stop(TimerBase::Status, i);
    }
    killTimer(TimerBase::Resync, 0);
}

// Each entry itself is sent as the unsubscribe record with flags and address zeroed, then both are
// restored, if the entry still exists after the call.
void CScheduler::unsubscribeAll() {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        RegistrationRecord& e = m_entries[i];
        const uint32_t flags = e.timerFlags;
        const uint32_t address = e.address;
        e.timerFlags = 0;
        e.address = 0;
        m_protocol.sendUnsubscribe(address, e);
        // The protocol writes the PC's address into the record it sends.
        if (i < m_entries.size()) {
            m_entries[i].timerFlags = flags;
            m_entries[i].address = address;
        }
    }
}

// Running scans are ended first, reporting Error and SessionEnd, then polling stops, every device
// is unsubscribed and the clock sleeps kReconnectWaitMs.
void CScheduler::stopAll() {
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (running(TimerBase::ScanGuard, i))
            expireScanGuard(i);
        stop(TimerBase::FindDevice, i);
        stop(TimerBase::Registration, i);
        stop(TimerBase::Status, i);
    }
    unsubscribeAll();
    m_clock.sleep(kReconnectWaitMs);
}

// Connect and logon reopen the sockets, wait, rebuild and mark the session active; disconnect and
// logoff end scans, wait, unsubscribe, wait again, shut the network and mark it inactive. Always
// returns 0.
intptr_t CScheduler::sessionChange(uint32_t change) {
    switch (SessionChange(change)) {
        case SessionChange::ConsoleConnect:
        case SessionChange::RemoteConnect:
        case SessionChange::Logon:
            m_protocol.reopenSockets();
            m_clock.sleep(kReconnectWaitMs);
            rebuild();
            m_active = 1;
            break;
        case SessionChange::ConsoleDisconnect:
        case SessionChange::RemoteDisconnect:
        case SessionChange::Logoff:
            for (int i = 0; i < int(m_entries.size()); ++i) {
                if (running(TimerBase::ScanGuard, i))
                    expireScanGuard(i);
            }
            m_clock.sleep(kReconnectWaitMs);
            unsubscribeAll();
            m_clock.sleep(kDisconnectWaitMs);
            m_protocol.shutdownNetwork();
            m_active = 0;
            break;
        default:
            break;
    }
    return 0;
}

// Everything is stopped and unsubscribed before the session is allowed to end.
intptr_t CScheduler::queryEndSession() {
    stopAll();
    return kTrue;
}

intptr_t CScheduler::powerBroadcast(uint32_t event) {
    switch (PowerEvent(event)) {
        case PowerEvent::QuerySuspend:
            // A suspend is refused while any device scans; when the last guard stops, the
            // manager's idle handler has the session monitor ask again.
            if (anyScanGuardRunning())
                return kBroadcastQueryDeny;
            stopPerDeviceTimers();
            unsubscribeAll();
            return kTrue;
        case PowerEvent::QuerySuspendFailed:
        case PowerEvent::ResumeSuspend:
            // m_active is set to 1 by a connect or logon and to 0 by a disconnect or logoff, so a
            // resume while inactive leaves the timers stopped.
            if (m_active)
                rebuild();
            return kTrue;
        default:
            return kTrue;
    }
}

int CScheduler::setUserFlag(int index, uint32_t flag) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return 0;
    e->userFlags |= flag;
    return 1;
}

int CScheduler::clearUserFlag(int index, uint32_t flag) {
    RegistrationRecord* e = at(index);
    if (e == nullptr)
        return 0;
    e->userFlags &= ~flag;
    return 1;
}

int32_t CScheduler::userFlags(int index) const {
    const RegistrationRecord* e = entry(index);
    // -1 marks an index without an entry, apart from an entry with no flags, which gives 0.
    return e ? int32_t(e->userFlags) : -1;
}

void CScheduler::setAddress(int index, uint32_t address) {
    // An index without an entry is ignored silently.
    if (RegistrationRecord* e = at(index))
        e->address = address;
}

}  // namespace pellux
