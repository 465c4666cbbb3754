/*
 * Handles messages from the protocol, the UI and the scheduler, keeping the entity's device list,
 * the UI's view, the scheduler's per-device timers and the tray in step. Every public entry
 * returns at once unless all three components are present. Handlers check again after any step
 * that can run a nested message loop (a message box, ending a job), because Shutdown can remove
 * components meanwhile. Device states are sent through the window as kMsgDeviceState rather than
 * stored in place, and protocol events can be re-sent through the window by selfSend. A scan goes
 * documentStart, pageStart, drainScanData, pageEnd, documentEnd, each step restarting the device's
 * ScanGuard timer, and job outcomes are queued and shown later from kMsgJobOutcomes.
 */
#include "event_router.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/requests.h"
#include "common/text.h"
#include "mainctrl/events.h"
#include "mainctrl/job_outcome.h"
#include "mainctrl/messages.h"
#include "mainctrl/scheduler.h"
#include "mainctrl/status_decision.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/message_window.h"
#include "platform/notifications.h"
#include "platform/timer_service.h"

namespace pellux {

using platform::debugf;
using platform::LogCategory;

namespace {

// These are ScanGuard periods: the longest while a session, document or page is open, a shorter
// one after each scan-data block, and the shortest when decideStatus asks for the guard to be cut
// short.
constexpr uint32_t kSessionGuardMs = 480000;
constexpr uint32_t kScanDataGuardMs = 120000;
constexpr uint32_t kShortGuardMs = 10000;
// The scanner needs a moment between the subscribe reply and the gettimeout request.
constexpr uint32_t kGetTimeoutWaitMs = 110;
// Restart delays fall between 100 and 3099 ms.
constexpr uint32_t kRestartDelayBaseMs = 100;
constexpr uint32_t kRestartDelaySpreadMs = 3000;
// The device record's timeout field is a signed 32-bit count of milliseconds.
constexpr uint32_t kMaxTimeoutSeconds = uint32_t(INT32_MAX / 1000);
// Stands for "no subscribe result was there": not a scanner's code and not the wizard's
// time-out (-4), so the wizard shows it as an unknown error.
constexpr int32_t kNoSubscribeResult = -5;

// LogIn and Scanning are the states in which a page or document may still be open for the scanner.
bool inSession(int32_t state) {
    return state == int32_t(DeviceState::LogIn) || state == int32_t(DeviceState::Scanning);
}

// Unknown and Error both show as a device error. A state with no case gives TrayState(0), which
// onDeviceState does not pass on to the tray.
TrayState trayStateFor(int32_t state) {
    switch (DeviceState(state)) {
        case DeviceState::Disconnected:
            return TrayState::Disconnected;
        case DeviceState::Unknown:
        case DeviceState::Error:
            return TrayState::DeviceError;
        case DeviceState::Online:
            return TrayState::Online;
        case DeviceState::Busy:
            return TrayState::Busy;
        case DeviceState::LogIn:
            return TrayState::LogIn;
        case DeviceState::Scanning:
            return TrayState::Scanning;
        case DeviceState::PaperJam:
            return TrayState::PaperJam;
        default:
            return TrayState(0);
    }
}

}  // namespace

// The three clients are held by reference and must outlive the router. The scheduler and window
// come through sources that are asked on each use, so a replaced or removed scheduler is picked
// up.
EventRouter::EventRouter(ProtocolClient& protocol, EntityClient& entity, UIClient& ui,
                         SchedulerSource scheduler, WindowSource window,
                         platform::TimerService& clock, Random random, TrayNotifier tray)
    : m_protocol(protocol),
      m_entity(entity),
      m_ui(ui),
      m_scheduler(std::move(scheduler)),
      m_window(std::move(window)),
      m_clock(clock),
      m_random(std::move(random)),
      m_tray(std::move(tray)) {}

bool EventRouter::componentsReady() const {
    return m_protocol.present() && m_entity.present() && m_ui.present();
}

// The device is looked up by the id the scanner sent, not by address. With no id queued, the
// lookup still runs, using a zero-filled id.
bool EventRouter::deviceById(DeviceRecord& out) {
    // Filled in place: a reference into a returned optional, held across the calls that follow,
    // is what GCC's optimiser warns about as possibly dangling.
    auto found = m_entity.findByUid(m_protocol.popDeviceId().value_or(std::array<uint8_t, 8>{}));
    if (!found)
        return false;
    out = *found;
    return true;
}

// Does nothing when there is no window.
void EventRouter::setState(uint32_t address, DeviceState state) {
    if (auto* window = m_window())
        window->send(kMsgDeviceState, address, intptr_t(state));
}

// The event id goes in wParam and the address in lParam, the same layout as a protocol event
// message.
void EventRouter::selfSend(int32_t event, uint32_t address) {
    if (auto* window = m_window())
        window->send(kMsgProtocolEvent, uintptr_t(event), intptr_t(address));
}

// Closes the open page, then the document. m_endingEarly is set around the DocumentEnd send so
// that documentEnd, when it runs inside that send, reports the job as cancelled. A false result
// means components went away during a nested loop, and the caller must stop.
bool EventRouter::finishOpenDocument(uint32_t address) {
    selfSend(int32_t(ProtocolEvent::PageEnd), address);
    if (!componentsReady())
        return false;
    // Ending the job can show the Office messages, whose loop may run Shutdown.
    m_endingEarly = true;
    selfSend(int32_t(ProtocolEvent::DocumentEnd), address);
    m_endingEarly = false;
    return componentsReady();
}

// Returns true when the device was not in a session or its document ended; it returns false only
// when components went away. A negative guardIndex leaves the ScanGuard timer running.
bool EventRouter::endScanIfOpen(int32_t state, uint32_t address, int guardIndex) {
    if (!inSession(state))
        return true;
    if (!finishOpenDocument(address))
        return false;
    if (guardIndex >= 0)
        stopTimer(TimerBase::ScanGuard, guardIndex);
    m_protocol.closeConnection(address);
    return true;
}

void EventRouter::updateDevice(DeviceRecord& device) {
    m_entity.updateDevice(device);
    m_ui.replaceDeviceEntry(device);
}

// The scheduler keeps its own address for each device index, so a move has to update it as well.
void EventRouter::moveDevice(DeviceRecord& device, uint32_t address) {
    device.discovery.address = address;
    updateDevice(device);
    if (CScheduler* scheduler = m_scheduler())
        scheduler->setAddress(device.index, address);
}

void EventRouter::startTimer(TimerBase base, int index, uint32_t periodMs) {
    if (CScheduler* scheduler = m_scheduler())
        scheduler->start(base, index, periodMs);
}

void EventRouter::stopTimer(TimerBase base, int index) {
    if (CScheduler* scheduler = m_scheduler())
        scheduler->stop(base, index);
}

// A single device gets no summary here, because the tray then follows its state in onDeviceState.
void EventRouter::fireTrayForCount() {
    const int32_t count = m_entity.deviceCount();
    if (count == 0)
        m_tray(TrayState::NoDevice);
    else if (count >= 2)
        m_tray(TrayState::SeveralDevices);
}

// "10.0.0.7: Online -> Scanning", for stored devices whose state really changes.
void EventRouter::traceStateChange(uint32_t address, int32_t state) {
    const auto device = m_entity.findByAddress(address);
    if (!device || device->state == state)
        return;
    // A state without a name is printed as "state N".
    auto name = [](int32_t value) {
        const char* text = deviceStateName(value);
        return text ? std::string(text) : "state " + std::to_string(value);
    };
    platform::debugOut(LogCategory::ProtocolTrace,
                       addressToText(address) + ": " + name(device->state) + " -> " + name(state));
}

// The entity is updated before the UI, so the UI never shows a state the entity lacks. The tray
// follows the state only while exactly one device is stored.
void EventRouter::onDeviceState(uint32_t address, int32_t state) {
    if (!componentsReady())
        return;
    if (platform::debugEnabled(LogCategory::ProtocolTrace))
        traceStateChange(address, state);
    m_entity.setDeviceState(address, state);
    m_ui.setDeviceStatus(address, state);
    // With one device the tray follows it; summaries are fired when devices come and go.
    if (m_entity.deviceCount() == 1) {
        // For example, Error gives DeviceError; a value outside the switch gives 0 and leaves the
        // tray unchanged.
        const TrayState tray = trayStateFor(state);
        if (int32_t(tray) != 0)
            m_tray(tray);
    }
}

// wParam carries the address. A find-device or registration timeout marks the device disconnected,
// while a status timeout marks it unknown and starts a find-device search for it; other messages
// are ignored.
void EventRouter::onSchedulerTimeout(uint32_t message, uintptr_t wParam) {
    if (!componentsReady())
        return;
    const uint32_t address = uint32_t(wParam);
    if (message == kMsgFindDeviceTimeout || message == kMsgRegistrationTimeout) {
        setState(address, DeviceState::Disconnected);
        return;
    }
    if (message == kMsgStatusTimeout) {
        setState(address, DeviceState::Unknown);
        if (const auto device = m_entity.findByAddress(address))
            startTimer(TimerBase::FindDevice, device->index);
    }
}

void EventRouter::onProtocolEvent(int32_t eventId, uint32_t address) {
    if (!componentsReady())
        return;
    // An id outside the enum matches no case and has no effect.
    switch (ProtocolEvent(eventId)) {
        case ProtocolEvent::DiscoveryReply:
            return discoveryReply(address);
        case ProtocolEvent::SubscribeReply:
            return subscribeReply(address);
        case ProtocolEvent::TimeoutReply:
        case ProtocolEvent::TimeoutTrap:
            return timeout(address);
        case ProtocolEvent::UnsubscribeReply:
            return setState(address, DeviceState::Disconnected);
        case ProtocolEvent::StatusReply:
        case ProtocolEvent::StatusTrap:
            return status(address);
        case ProtocolEvent::DeviceIdReply:
            return deviceFound(address);
        case ProtocolEvent::LocationTrap:
            return location(address);
        case ProtocolEvent::AddressTrap:
            return addressAnnounced(address);
        case ProtocolEvent::FirmwareTrap:
            return firmwareVersion(address);
        case ProtocolEvent::ConnectionRequest:
            return connectionRequested(address);
        case ProtocolEvent::ClientPrefRequest:
            return preferencesRequested(address, false);
        case ProtocolEvent::ClientPrefAppRequest:
            return preferencesRequested(address, true);
        case ProtocolEvent::SessionOpen:
            return sessionOpened(address);
        case ProtocolEvent::DocumentStart:
            return documentStart(address);
        case ProtocolEvent::PageStart:
            return pageStart(address);
        case ProtocolEvent::ScanData:
            return drainScanData(address);
        case ProtocolEvent::PageEnd:
            return pageEnd(address);
        case ProtocolEvent::DocumentEnd:
            return documentEnd(address);
        case ProtocolEvent::SessionEnd:
        case ProtocolEvent::JobCancel:
            return sessionEnd(address);
        case ProtocolEvent::StartupTrap:
            return scannerRestarted(address);
        case ProtocolEvent::ConnectionLost:
            return connectionLost(address);
    }
}

void EventRouter::onUIEvent(int32_t eventId, uint32_t address) {
    if (!componentsReady())
        return;
    switch (UIEvent(eventId)) {
        case UIEvent::DiscoveryStart:
            return startTimer(TimerBase::Discovery, 0);
        case UIEvent::DiscoveryAnswered:
            // Ends the window as its own expiry would, telling the wizard.
            if (CScheduler* scheduler = m_scheduler())
                scheduler->tick(uintptr_t(TimerBase::Discovery));
            return;
        case UIEvent::DeviceAdded:
            return devicesAdded();
        case UIEvent::DeviceRemoved:
            return devicesRemoved();
        case UIEvent::DeviceChanged:
            return devicesChanged();
        case UIEvent::PreferenceChanged:
            return preferencesChanged();
        case UIEvent::RegisterRequested:
            return startTimer(TimerBase::RegistrationWait, 0);
        case UIEvent::RefreshRequested:
            return refresh();
        case UIEvent::TerminateScan:
            return sessionEnd(address);
    }
}

// The reply is popped even when the discovery window is closed, so it never stays queued; only
// replies that arrive while the window is open reach the wizard.
void EventRouter::discoveryReply(uint32_t /*address*/) {
    CScheduler* scheduler = m_scheduler();
    const bool windowOpen = scheduler && scheduler->running(TimerBase::Discovery, 0);
    DiscoveryRecord reply = m_protocol.popDiscovery().value_or(DiscoveryRecord{});
    if (windowOpen)
        m_ui.addDiscoveredDevice(reply);
}

void EventRouter::subscribeReply(uint32_t address) {
    // Without a queued result (no slot, or none left) the registration did not succeed.
    const int32_t result = m_protocol.popSubscribeResult(address).value_or(kNoSubscribeResult);
    const auto device = m_entity.findByAddress(address);
    CScheduler* scheduler = m_scheduler();
    // The address is not stored: either the wizard is waiting on this registration, or a scanner
    // registered this PC without anyone asking.
    if (!device) {
        if (scheduler && scheduler->running(TimerBase::RegistrationWait, 0)) {
            scheduler->stop(TimerBase::RegistrationWait, 0);
            m_ui.registrationResult(result);
        } else {
            // A scanner that registered us without the wizard waiting: undo it.
            RegistrationRecord none{};
            m_protocol.sendUnsubscribe(address, none);
        }
        return;
    }
    const int index = device->index;
    stopTimer(TimerBase::Registration, index);
    int32_t state = device->state;
    // On success, a device whose registration timeout is still 0 asks the scanner for it, and the
    // renewal timer is started when the answer arrives.
    if (result == int32_t(RegistrationResult::Success)) {
        if (device->registrationTimeoutMs == 0) {
            m_protocol.sendGetTimeout(device->discovery.address);
            m_clock.sleep(kGetTimeoutWaitMs);
        }
        // Disconnected is treated as Unknown so that both lead to a status poll; any other state
        // is left as it is.
        if (state == int32_t(DeviceState::Disconnected))
            state = int32_t(DeviceState::Unknown);
        if (state == int32_t(DeviceState::Unknown)) {
            setState(address, DeviceState::Unknown);
            startTimer(TimerBase::Status, index);
        }
        return;
    }
    // Any other result leaves the device disconnected.
    if (state != int32_t(DeviceState::Disconnected))
        setState(address, DeviceState::Disconnected);
    // The id-in-use box is shown only when the user asked for a reconnect and no such box is
    // already open for this device. The open flag stops a reply that comes during the box's loop
    // from opening a second box.
    if (scheduler && result == int32_t(RegistrationResult::IdInUse)) {
        const int32_t flags = scheduler->userFlags(index);
        if (flags >= 0 && (flags & user_flag::kReconnectRequested) &&
            !(flags & user_flag::kIdMessageOpen)) {
            scheduler->setUserFlag(index, user_flag::kIdMessageOpen);
            showIdInUse(address);
            // The box runs a modal loop; the scheduler may have been replaced meanwhile.
            scheduler = m_scheduler();
            if (scheduler)
                scheduler->clearUserFlag(index, user_flag::kIdMessageOpen);
        }
    }
    // Any failed reply uses up the reconnect request, so the box appears at most once per refresh.
    if (scheduler)
        scheduler->clearUserFlag(index, user_flag::kReconnectRequested);
}

void EventRouter::showIdInUse(uint32_t address) {
    const std::string body =
        text(TextModule::MainCtrl, "Message", "ExistIDError1_1",
             "You cannot use the network scanner, because your ID is already used in the "
             "network scanner.") +
        "\r\n" +
        text(TextModule::MainCtrl, "Message", "ExistIDError1_2",
             "Please remove the device and readd the device with a new ID using Add Device "
             "Wizard.");
    const std::string caption = text(TextModule::MainCtrl, "Message", "Title", "Korvane Pellux") +
                                ": " + addressToText(address);
    uint32_t flags = platform::MB_OK | platform::MB_ICONWARNING;
    if (rightToLeft(TextModule::MainCtrl, "Message", "RTLUI"))
        flags |= platform::MB_RTLREADING;
    platform::messageBox(body, caption, flags);
}

// For example, 3600 s is stored as 3600000 ms. 3000000 s is held at 2147483 s, which gives
// 2147483000 ms and stays below INT32_MAX. A value of 0, or no queued answer, stores 0.
void EventRouter::timeout(uint32_t address) {
    uint32_t seconds = m_protocol.popTimeout(address).value_or(0);
    auto device = m_entity.findByAddress(address);
    if (!device)
        return;
    // A timeout beyond the field's range is held at its largest value instead of wrapping.
    if (seconds > kMaxTimeoutSeconds)
        seconds = kMaxTimeoutSeconds;
    device->registrationTimeoutMs = int32_t(seconds * 1000);
    updateDevice(*device);
    // A zero timeout starts no renewal timer.
    if (device->registrationTimeoutMs != 0)
        startTimer(TimerBase::Renewal, device->index, uint32_t(device->registrationTimeoutMs));
}

// A status reply ends the status wait; decideStatus chooses the new state from the report, the
// stored state and whether a scan guard is running.
void EventRouter::status(uint32_t address) {
    const DeviceStatusRecord reported =
        m_protocol.popStatus(address).value_or(DeviceStatusRecord{});
    const auto device = m_entity.findByAddress(address);
    if (!device)
        return;
    const int index = device->index;
    stopTimer(TimerBase::Status, index);
    CScheduler* scheduler = m_scheduler();
    const bool guard = scheduler && scheduler->running(TimerBase::ScanGuard, index);
    const StatusDecision decision = decideStatus(reported, DeviceState(device->state), guard);
    if (decision.shortenGuard)
        startTimer(TimerBase::ScanGuard, index, kShortGuardMs);
    setState(address, decision.state);
}

// If the scanner is still at the same address, registration simply starts again. If it has moved,
// any scan at the old address is ended, its session closed, and the device stored as disconnected
// under the new address before registering.
void EventRouter::deviceFound(uint32_t address) {
    DeviceRecord device{};
    if (!deviceById(device))
        return;
    const int index = device.index;
    const uint32_t old = device.discovery.address;
    stopTimer(TimerBase::FindDevice, index);
    if (address == old) {
        startTimer(TimerBase::Registration, index);
        return;
    }
    // No guard index is passed, so the ScanGuard timer is not stopped here.
    if (!endScanIfOpen(device.state, old))
        return;
    m_protocol.closeSession(old);
    device.state = int32_t(DeviceState::Disconnected);
    moveDevice(device, address);
    startTimer(TimerBase::Registration, index);
}

// This works like deviceFound but does not close the old session, and it keeps the device at its
// stored address when the address is unchanged.
void EventRouter::addressAnnounced(uint32_t address) {
    DeviceRecord device{};
    if (!deviceById(device))
        return;
    const int index = device.index;
    const uint32_t old = device.discovery.address;
    if (!endScanIfOpen(device.state, old))
        return;
    device.state = int32_t(DeviceState::Disconnected);
    if (address == old)
        setState(address, DeviceState::Disconnected);
    else
        moveDevice(device, address);
    startTimer(TimerBase::Registration, index);
}

// The ScanGuard timer is stopped along with any open scan. The old session is closed only when the
// address changed.
void EventRouter::scannerRestarted(uint32_t address) {
    DeviceRecord device{};
    if (!deviceById(device))
        return;
    const int index = device.index;
    const uint32_t old = device.discovery.address;
    if (!endScanIfOpen(device.state, old, index))
        return;
    device.state = int32_t(DeviceState::Disconnected);
    if (address == old) {
        setState(address, DeviceState::Disconnected);
    } else {
        m_protocol.closeSession(old);
        moveDevice(device, address);
    }
    // Scanners restarted together (a power cut) must not all answer at the same moment.
    const uint32_t delay = kRestartDelayBaseMs + m_random() % kRestartDelaySpreadMs;
    m_clock.sleep(delay);
    startTimer(TimerBase::Registration, index);
    debugf(LogCategory::MainCtrl, "random delay = %u\n", delay);
}

// Moves the device to the new address when needed, then always connects at the address the request
// came from.
void EventRouter::connectionRequested(uint32_t address) {
    DeviceRecord device{};
    if (!deviceById(device))
        return;
    const uint32_t old = device.discovery.address;
    if (address != old) {
        // Nothing stays open at the old address: a scan there is finished as on any other
        // move, and its connection closed, or every request from a new address would leave
        // one more connection behind.
        if (inSession(device.state)) {
            endScanIfOpen(device.state, old, device.index);
            device.state = int32_t(DeviceState::LogIn);  // what the document end recorded
        } else {
            m_protocol.closeConnection(old);
        }
        m_protocol.closeSession(old);
        moveDevice(device, address);
    }
    // When the device is not stored, only this connect is made.
    m_protocol.connectScanner(address);
}

void EventRouter::location(uint32_t address) {
    const auto block = m_protocol.popLocation(address);
    auto device = m_entity.findByAddress(address);
    if (!device)
        return;
    // The whole 104-byte block is copied; the assert keeps the copy inside the field.
    static_assert(sizeof(device->discovery.location) >= block.size());
    std::memcpy(device->discovery.location, block.data(), block.size());
    updateDevice(*device);
}

void EventRouter::firmwareVersion(uint32_t address) {
    const auto block = m_protocol.popFirmwareVersion(address);
    auto device = m_entity.findByAddress(address);
    if (!device)
        return;
    // The assert is strict, so the field has room beyond the 20 copied bytes, and those bytes keep
    // what the stored record held.
    static_assert(sizeof(device->discovery.firmwareVersion) > block.size());
    std::memcpy(device->discovery.firmwareVersion, block.data(), block.size());
    updateDevice(*device);
}

// The record is on the heap. With a destination, the application name is written into the first
// profile before the lookup, which fills the record's settings and index.
void EventRouter::preferencesRequested(uint32_t address, bool withDestination) {
    auto preferences = std::make_unique<PreferenceRecord>();
    if (withDestination) {
        const auto name = m_protocol.popApplicationName(address);
        static_assert(sizeof(preferences->profiles[0].destination) >= name.size());
        std::memcpy(preferences->profiles[0].destination, name.data(), name.size());
        m_entity.preferenceForDestination(address, *preferences);
    } else {
        m_entity.preferenceByAddress(address, *preferences);
    }
    // An unknown address leaves the zero-filled block: the scanner gets empty settings.
    m_protocol.sendClientPref(address, preferences->profiles[0].settings);
    // The session guard is started as soon as settings are sent, before any session has opened.
    if (preferences->index >= 0)
        startTimer(TimerBase::ScanGuard, preferences->index, kSessionGuardMs);
}

void EventRouter::sessionOpened(uint32_t address) {
    setState(address, DeviceState::LogIn);
    if (const auto device = m_entity.findByAddress(address))
        startTimer(TimerBase::ScanGuard, device->index, kSessionGuardMs);
}

// A missing start record still starts a job, using a zeroed record.
void EventRouter::documentStart(uint32_t address) {
    DocumentStartRecord start =
        m_protocol.popDocumentStart(address).value_or(DocumentStartRecord{});
    m_entity.startJob(address, start);
    setState(address, DeviceState::Scanning);
    if (const auto device = m_entity.findByAddress(address))
        startTimer(TimerBase::ScanGuard, device->index, kSessionGuardMs);
}

// The entity writes the device index into the page record; a negative index means no stored
// device, so there is no guard and no progress.
void EventRouter::pageStart(uint32_t address) {
    PageRecord page = m_protocol.popPage(address).value_or(PageRecord{});
    m_entity.startPage(address, page);
    const int32_t index = page.index;
    if (index >= 0) {
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
        m_ui.setProgress(index, 0);
    }
}

void EventRouter::drainScanData(uint32_t address) {
    // Filled by each pop before it is read, so neither zeroed nor taken anew per event. Held
    // here while in use: a drain started from within this one takes a buffer of its own.
    std::unique_ptr<ScanDataRecord> block = std::move(m_scanBlock);
    if (!block)
        block = std::make_unique_for_overwrite<ScanDataRecord>();
    // Until the protocol has no block left: a count of 0 says the block just taken was the
    // last, so no further pop (each costs the protocol a look at the network) is made.
    for (int32_t left = 1; left > 0;) {
        // A scanner without a session slot has nothing queued.
        const auto queued = m_protocol.popScanData(address, *block);
        if (!queued)
            break;
        left = *queued;
        const auto index = m_entity.saveScanData(address, *block);
        // When the entity is gone, the function returns without keeping the buffer, and the next
        // drain allocates a fresh one.
        if (!index)
            return;
        if (*index >= 0) {
            m_ui.setProgress(*index, block->progress);
            startTimer(TimerBase::ScanGuard, *index, kScanDataGuardMs);
        }
    }
    // The buffer is kept for the next drain; if a nested drain has already stored one, that buffer
    // is freed by this move.
    m_scanBlock = std::move(block);
}

// Drains first so that blocks still queued are saved before the page is closed; progress is then
// set to 100.
void EventRouter::pageEnd(uint32_t address) {
    drainScanData(address);
    PageRecord page = m_protocol.popPage(address).value_or(PageRecord{});
    m_entity.endPage(address, page);
    const int32_t index = page.index;
    if (index >= 0) {
        m_ui.setProgress(index, 100);
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
    }
}

void EventRouter::documentEnd(uint32_t address) {
    // Taken now: a box's nested loop may end other devices' documents meanwhile.
    const bool cancelled = std::exchange(m_endingEarly, false);
    const int32_t index = m_entity.endJob(address);
    // The Office messages of a finished job run a nested loop, in which Shutdown may come.
    if (!componentsReady())
        return;
    if (index >= 0)
        m_ui.setProgress(index, 0);
    setState(address, DeviceState::LogIn);
    if (index >= 0)
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
    // Last, so that the device's state is settled when the user is told.
    reportJobOutcome(address, cancelled);
}

void EventRouter::reportJobOutcome(uint32_t address, bool cancelled) {
    auto outcome = std::make_unique<JobOutcomeRecord>();
    if (!m_entity.popJobOutcome(address, *outcome))
        return;
    // The texts, the notification service and the box are the user's news, not part of the
    // document's end: they wait until the scanner has its answers, the session's end too.
    m_endedJobs.push_back({*outcome, cancelled});
    if (auto* window = m_window())
        window->postLater(kMsgJobOutcomes, 0, 0);
}

// The front job is removed before anything is shown, because a notification or box can run a
// nested loop that adds outcomes or runs Shutdown. The loop stops as soon as components are gone.
void EventRouter::showJobOutcomes() {
    while (!m_endedJobs.empty() && componentsReady()) {
        const EndedJob job = std::move(m_endedJobs.front());
        m_endedJobs.pop_front();
        const JobOutcomeView view = jobOutcomeView(job.outcome, job.cancelled);
        if (view.notify && platform::notificationsEnabled()) {
            platform::Notification note;
            note.summary = view.summary;
            note.body = view.body;
            note.openPath = view.openPath;
            note.folderPath = view.folderPath;
            note.openLabel = text(TextModule::MainCtrl, "JobNotice", "Open", "Open");
            note.folderLabel =
                text(TextModule::MainCtrl, "JobNotice", "ShowFolder", "Show in folder");
            note.critical = view.failed;
            platform::showNotification(note);
        }
        if (view.failed) {
            debugf(LogCategory::MainCtrl, "Scan not saved: %s: %s (error %d)",
                   fieldText(job.outcome.deviceName).c_str(), fieldText(job.outcome.file).c_str(),
                   job.outcome.error);
            // Once per job: the job's writing stopped at its first failure.
            platform::messageBox(view.boxText, view.boxCaption,
                                 platform::MB_OK | platform::MB_ICONERROR);
        }
    }
}

// This also handles JobCancel and the UI's TerminateScan. Any state other than LogIn or Online may
// leave a page or document open, and a status poll follows in every case.
void EventRouter::sessionEnd(uint32_t address) {
    m_protocol.closeConnection(address);
    const auto device = m_entity.findByAddress(address);
    if (!device)
        return;
    if (device->state != int32_t(DeviceState::LogIn) &&
        device->state != int32_t(DeviceState::Online)) {
        // Finish the open page and document so that their files are written.
        if (!finishOpenDocument(address))
            return;
    }
    stopTimer(TimerBase::ScanGuard, device->index);
    startTimer(TimerBase::Status, device->index);
}

// Only a Busy device reacts. Its ScanGuard expiry is run at once, the scheduler's tick id being
// the ScanGuard base plus the device index.
void EventRouter::connectionLost(uint32_t address) {
    m_protocol.closeConnection(address);
    const auto device = m_entity.findByAddress(address);
    if (!device || device->state != int32_t(DeviceState::Busy))
        return;
    if (CScheduler* scheduler = m_scheduler())
        scheduler->tick(uintptr_t(TimerBase::ScanGuard) + uintptr_t(device->index));
}

// Per-device timers are stopped before the list changes and rebuilt after it; then a network-wide
// find-device request and a tray summary follow.
void EventRouter::devicesAdded() {
    if (CScheduler* scheduler = m_scheduler())
        scheduler->stopPerDeviceTimers();
    auto preferences = std::make_unique<PreferenceRecord>();
    // Each record is reset before its pop so that no field carries over from the previous device;
    // the preference record is cleared each turn for the same reason.
    for (DeviceRecord device{}; m_ui.popAddedDevice(device); device = DeviceRecord{}) {
        const int32_t index = m_entity.addDevice(device);
        m_ui.appendDevice(device);
        *preferences = PreferenceRecord{};
        m_entity.preference(index, *preferences);
        m_ui.appendPreference(*preferences);
    }
    if (CScheduler* scheduler = m_scheduler())
        scheduler->rebuild();
    m_protocol.sendFindDevice(0);
    fireTrayForCount();
}

void EventRouter::devicesRemoved() {
    if (CScheduler* scheduler = m_scheduler())
        scheduler->stopPerDeviceTimers();
    for (DeviceRecord device{}; m_ui.popRemovedDevice(device); device = DeviceRecord{}) {
        // The registration is built from the device with its address set to 0 and sent to the
        // device's stored address before the entity and UI drop the entry.
        RegistrationRecord registration = registrationFromDevice(device);
        registration.address = 0;
        m_protocol.sendUnsubscribe(device.discovery.address, registration);
        m_entity.removeDevice(device);
        m_ui.dropDeviceEntry(device);
    }
    if (CScheduler* scheduler = m_scheduler())
        scheduler->rebuild();
    fireTrayForCount();
}

// Each changed device goes to the entity and then the UI list; the record is reset before every
// pop.
void EventRouter::devicesChanged() {
    for (DeviceRecord device{}; m_ui.popChangedDevice(device); device = DeviceRecord{})
        updateDevice(device);
}

void EventRouter::preferencesChanged() {
    auto preferences = std::make_unique<PreferenceRecord>();
    for (*preferences = PreferenceRecord{}; m_ui.popChangedPreference(*preferences);
         *preferences = PreferenceRecord{}) {
        m_entity.updatePreference(*preferences);
        m_ui.replacePreferenceEntry(*preferences);
    }
}

// Indexes are capped by both the count and kMaxDevices. Disconnected devices get the reconnect
// flag, which lets subscribeReply show the id-in-use box, and a find-device search; all other
// devices get a status poll.
void EventRouter::refresh() {
    const int32_t count = m_entity.deviceCount();
    m_protocol.sendFindDevice(0);
    for (int32_t i = 0; i < count && i < kMaxDevices; ++i) {
        const DeviceRecord device = m_entity.device(i);
        if (device.state == int32_t(DeviceState::Disconnected)) {
            if (CScheduler* scheduler = m_scheduler())
                scheduler->setUserFlag(i, user_flag::kReconnectRequested);
            startTimer(TimerBase::FindDevice, i);
        } else {
            startTimer(TimerBase::Status, i);
        }
    }
}

}  // namespace pellux
