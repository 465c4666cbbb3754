#include "event_router.h"

#include <cstring>
#include <memory>
#include <utility>

#include "common/requests.h"
#include "common/text.h"
#include "mainctrl/events.h"
#include "mainctrl/job_outcome.h"
#include "mainctrl/manager.h"
#include "mainctrl/messages.h"
#include "mainctrl/scheduler.h"
#include "mainctrl/status_decision.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/notifications.h"
#include "platform/timer_service.h"

namespace pellux {

using platform::debugf;
using platform::LogCategory;

namespace {

constexpr uint32_t kSessionGuardMs = 480000;
constexpr uint32_t kScanDataGuardMs = 120000;
constexpr uint32_t kShortGuardMs = 10000;
// The scanner needs a moment between the subscribe reply and the gettimeout request.
constexpr uint32_t kGetTimeoutWaitMs = 110;
constexpr uint32_t kRestartDelayBaseMs = 100;
constexpr uint32_t kRestartDelaySpreadMs = 3000;
// The device record's timeout field is a signed 32-bit count of milliseconds.
constexpr uint32_t kMaxTimeoutSeconds = uint32_t(INT32_MAX / 1000);
constexpr size_t kLocationBytes = 104;
constexpr size_t kFirmwareBytes = 20;
constexpr size_t kApplicationNameBytes = 31;
// Stands for "no subscribe result was there": not a scanner's code and not the wizard's
// time-out (-4), so the wizard shows it as an unknown error.
constexpr int32_t kNoSubscribeResult = -5;

bool inSession(int32_t state) {
    return state == int32_t(DeviceState::LogIn) || state == int32_t(DeviceState::Scanning);
}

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

bool EventRouter::componentsReady() const {
    return m_manager.protocol() && m_manager.entity() && m_manager.ui();
}

DeviceRecord EventRouter::lookUp(uint32_t address) {
    DeviceRecord device{};
    int32_t key = int32_t(address);
    if (!entityRequest(EntityRequest::FindDeviceByAddress, &key, uintptr_t(&device)))
        device.index = -1;
    return device;
}

DeviceRecord EventRouter::deviceById() {
    DeviceRecord device{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopDeviceId, 0, uintptr_t(device.discovery.uniqueId), &count);
    int32_t index = -1;
    entityRequest(EntityRequest::FindDeviceByUid, &index, uintptr_t(&device));
    device.index = index < 0 ? -1 : index;
    return device;
}

void EventRouter::setState(uint32_t address, DeviceState state) {
    if (auto* window = m_manager.window())
        window->send(kMsgDeviceState, address, intptr_t(state));
}

void EventRouter::selfSend(int32_t event, uint32_t address) {
    if (auto* window = m_manager.window())
        window->send(kMsgProtocolEvent, uintptr_t(event), intptr_t(address));
}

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

bool EventRouter::endScanIfOpen(int32_t state, uint32_t address, int guardIndex) {
    if (!inSession(state))
        return true;
    if (!finishOpenDocument(address))
        return false;
    if (guardIndex >= 0)
        stopTimer(TimerBase::ScanGuard, guardIndex);
    protocolRequest(ProtocolRequest::CloseConnection, address);
    return true;
}

void EventRouter::protocolRequest(ProtocolRequest request, uint32_t address) {
    protocolCall(request, address, 0, nullptr);
}

// A request reaches a component only while it is there: Shutdown takes the components away
// during any nested loop (a message box) that an earlier request ran.
bool EventRouter::protocolCall(ProtocolRequest request, uint32_t address, uintptr_t data,
                               int32_t* count) {
    IProtocolHandler* protocol = m_manager.protocol();
    if (!protocol)
        return false;
    protocol->RequestProtocolService(id(request), address, data, count);
    return true;
}

bool EventRouter::entityRequest(EntityRequest request, int32_t* pnRsvd, uintptr_t data) {
    IEntityHandler* entity = m_manager.entity();
    if (!entity)
        return false;
    entity->RequestEntityService(id(request), pnRsvd, data);
    return true;
}

bool EventRouter::uiRequest(UIRequest request, int32_t* pnRsvd, uintptr_t data) {
    IClientUIHandler* ui = m_manager.ui();
    if (!ui)
        return false;
    ui->RequestUIService(id(request), pnRsvd, data);
    return true;
}

void EventRouter::updateDevice(DeviceRecord& device) {
    entityRequest(EntityRequest::UpdateDevice, nullptr, uintptr_t(&device));
    uiRequest(UIRequest::ReplaceDeviceEntry, nullptr, uintptr_t(&device));
}

void EventRouter::moveDevice(DeviceRecord& device, uint32_t address) {
    device.discovery.address = address;
    updateDevice(device);
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->setAddress(device.index, address);
}

void EventRouter::startTimer(TimerBase base, int index, uint32_t periodMs) {
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->start(base, index, periodMs);
}

void EventRouter::stopTimer(TimerBase base, int index) {
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->stop(base, index);
}

void EventRouter::showProgress(int32_t index, int32_t* value) {
    int32_t slot = index;
    uiRequest(UIRequest::SetProgress, &slot, uintptr_t(value));
}

void EventRouter::fireTrayForCount() {
    int32_t count = 0;
    entityRequest(EntityRequest::GetDeviceCount, &count, 0);
    if (count == 0)
        m_manager.fireTrayState(TrayState::NoDevice);
    else if (count >= 2)
        m_manager.fireTrayState(TrayState::SeveralDevices);
}

void EventRouter::onDeviceState(uint32_t address, int32_t state) {
    if (!componentsReady())
        return;
    int32_t key = int32_t(address);
    int32_t value = state;
    entityRequest(EntityRequest::SetDeviceState, &key, uintptr_t(&value));
    key = int32_t(address);
    value = state;
    uiRequest(UIRequest::SetDeviceStatus, &key, uintptr_t(&value));
    int32_t count = 0;
    entityRequest(EntityRequest::GetDeviceCount, &count, 0);
    // With one device the tray follows it; summaries are fired when devices come and go.
    if (count == 1) {
        const TrayState tray = trayStateFor(state);
        if (int32_t(tray) != 0)
            m_manager.fireTrayState(tray);
    }
}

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
        const DeviceRecord device = lookUp(address);
        if (device.index >= 0)
            startTimer(TimerBase::FindDevice, device.index);
    }
}

void EventRouter::onProtocolEvent(int32_t eventId, uint32_t address) {
    if (!componentsReady())
        return;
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
            if (CScheduler* scheduler = m_manager.scheduler())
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

void EventRouter::discoveryReply(uint32_t /*address*/) {
    CScheduler* scheduler = m_manager.scheduler();
    const bool windowOpen = scheduler && scheduler->running(TimerBase::Discovery, 0);
    DiscoveryRecord reply{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopDiscovery, 0, uintptr_t(&reply), &count);
    if (windowOpen)
        uiRequest(UIRequest::AddDiscoveredDevice, nullptr, uintptr_t(&reply));
}

void EventRouter::subscribeReply(uint32_t address) {
    int32_t result = 0;
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopSubscribeResult, address, uintptr_t(&result), &count);
    // Without a queued result (no slot, or none left) the registration did not succeed.
    if (count < 0)
        result = kNoSubscribeResult;
    DeviceRecord device = lookUp(address);
    CScheduler* scheduler = m_manager.scheduler();
    if (device.index < 0) {
        if (scheduler && scheduler->running(TimerBase::RegistrationWait, 0)) {
            scheduler->stop(TimerBase::RegistrationWait, 0);
            uiRequest(UIRequest::RegistrationResult, &result, 0);
        } else {
            // A scanner that registered us without the wizard waiting: undo it.
            RegistrationRecord none{};
            protocolCall(ProtocolRequest::SendUnsubscribe, address, uintptr_t(&none), nullptr);
        }
        return;
    }
    const int index = device.index;
    stopTimer(TimerBase::Registration, index);
    int32_t state = device.state;
    if (result == int32_t(RegistrationResult::Success)) {
        if (device.registrationTimeoutMs == 0) {
            protocolCall(ProtocolRequest::SendGetTimeout, device.discovery.address, 0, nullptr);
            platform::sleepMs(kGetTimeoutWaitMs);
        }
        if (state == int32_t(DeviceState::Disconnected))
            state = int32_t(DeviceState::Unknown);
        if (state == int32_t(DeviceState::Unknown)) {
            setState(address, DeviceState::Unknown);
            startTimer(TimerBase::Status, index);
        }
        return;
    }
    if (state != int32_t(DeviceState::Disconnected))
        setState(address, DeviceState::Disconnected);
    if (scheduler && result == int32_t(RegistrationResult::IdInUse)) {
        const int32_t flags = scheduler->userFlags(index);
        if (flags >= 0 && (flags & user_flag::kReconnectRequested) &&
            !(flags & user_flag::kIdMessageOpen)) {
            scheduler->setUserFlag(index, user_flag::kIdMessageOpen);
            showIdInUse(address);
            // The box runs a modal loop; the scheduler may have been replaced meanwhile.
            scheduler = m_manager.scheduler();
            if (scheduler)
                scheduler->clearUserFlag(index, user_flag::kIdMessageOpen);
        }
    }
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

void EventRouter::timeout(uint32_t address) {
    uint32_t seconds = 0;
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopTimeout, address, uintptr_t(&seconds), &count);
    DeviceRecord device = lookUp(address);
    if (device.index < 0)
        return;
    // A timeout beyond the field's range is held at its largest value instead of wrapping.
    if (seconds > kMaxTimeoutSeconds)
        seconds = kMaxTimeoutSeconds;
    device.registrationTimeoutMs = int32_t(seconds * 1000);
    updateDevice(device);
    if (device.registrationTimeoutMs != 0)
        startTimer(TimerBase::Renewal, device.index, uint32_t(device.registrationTimeoutMs));
}

void EventRouter::status(uint32_t address) {
    DeviceStatusRecord reported{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopStatus, address, uintptr_t(&reported), &count);
    const DeviceRecord device = lookUp(address);
    if (device.index < 0)
        return;
    const int index = device.index;
    stopTimer(TimerBase::Status, index);
    CScheduler* scheduler = m_manager.scheduler();
    const bool guard = scheduler && scheduler->running(TimerBase::ScanGuard, index);
    const StatusDecision decision = decideStatus(reported, DeviceState(device.state), guard);
    if (decision.shortenGuard)
        startTimer(TimerBase::ScanGuard, index, kShortGuardMs);
    setState(address, decision.state);
}

void EventRouter::deviceFound(uint32_t address) {
    DeviceRecord device = deviceById();
    if (device.index < 0)
        return;
    const int index = device.index;
    const uint32_t old = device.discovery.address;
    stopTimer(TimerBase::FindDevice, index);
    if (address == old) {
        startTimer(TimerBase::Registration, index);
        return;
    }
    if (!endScanIfOpen(device.state, old))
        return;
    protocolRequest(ProtocolRequest::CloseSession, old);
    device.state = int32_t(DeviceState::Disconnected);
    moveDevice(device, address);
    startTimer(TimerBase::Registration, index);
}

void EventRouter::addressAnnounced(uint32_t address) {
    DeviceRecord device = deviceById();
    if (device.index < 0)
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

void EventRouter::scannerRestarted(uint32_t address) {
    DeviceRecord device = deviceById();
    if (device.index < 0)
        return;
    const int index = device.index;
    const uint32_t old = device.discovery.address;
    if (!endScanIfOpen(device.state, old, index))
        return;
    device.state = int32_t(DeviceState::Disconnected);
    if (address == old) {
        setState(address, DeviceState::Disconnected);
    } else {
        protocolRequest(ProtocolRequest::CloseSession, old);
        moveDevice(device, address);
    }
    // Scanners restarted together (a power cut) must not all answer at the same moment.
    const uint32_t delay = kRestartDelayBaseMs + m_manager.random() % kRestartDelaySpreadMs;
    platform::sleepMs(delay);
    startTimer(TimerBase::Registration, index);
    debugf(LogCategory::MainCtrl, "random delay = %u\n", delay);
}

void EventRouter::connectionRequested(uint32_t address) {
    DeviceRecord device = deviceById();
    if (device.index < 0)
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
            protocolRequest(ProtocolRequest::CloseConnection, old);
        }
        protocolRequest(ProtocolRequest::CloseSession, old);
        moveDevice(device, address);
    }
    protocolRequest(ProtocolRequest::ConnectScanner, address);
}

void EventRouter::location(uint32_t address) {
    uint8_t block[kLocationBytes] = {};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopLocation, address, uintptr_t(block), &count);
    DeviceRecord device = lookUp(address);
    if (device.index < 0)
        return;
    static_assert(sizeof(device.discovery.location) >= kLocationBytes);
    std::memcpy(device.discovery.location, block, kLocationBytes);
    updateDevice(device);
}

void EventRouter::firmwareVersion(uint32_t address) {
    uint8_t block[kFirmwareBytes] = {};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopFirmwareVersion, address, uintptr_t(block), &count);
    DeviceRecord device = lookUp(address);
    if (device.index < 0)
        return;
    static_assert(sizeof(device.discovery.firmwareVersion) > kFirmwareBytes);
    std::memcpy(device.discovery.firmwareVersion, block, kFirmwareBytes);
    updateDevice(device);
}

void EventRouter::preferencesRequested(uint32_t address, bool withDestination) {
    auto preferences = std::make_unique<PreferenceRecord>();
    int32_t key = int32_t(address);
    if (withDestination) {
        char name[kApplicationNameBytes] = {};
        int32_t count = -1;
        protocolCall(ProtocolRequest::PopApplicationName, address, uintptr_t(name), &count);
        static_assert(sizeof(preferences->profiles[0].destination) >= kApplicationNameBytes);
        std::memcpy(preferences->profiles[0].destination, name, kApplicationNameBytes);
        entityRequest(EntityRequest::GetPreferenceForDestination, &key,
                      uintptr_t(preferences.get()));
    } else {
        entityRequest(EntityRequest::GetPreferenceByAddress, &key, uintptr_t(preferences.get()));
    }
    // An unknown address leaves the zero-filled block: the scanner gets empty settings.
    ClientPrefBlock block = preferences->profiles[0].settings;
    protocolCall(ProtocolRequest::SendClientPref, address, uintptr_t(&block), nullptr);
    if (preferences->index >= 0)
        startTimer(TimerBase::ScanGuard, preferences->index, kSessionGuardMs);
}

void EventRouter::sessionOpened(uint32_t address) {
    setState(address, DeviceState::LogIn);
    const DeviceRecord device = lookUp(address);
    if (device.index >= 0)
        startTimer(TimerBase::ScanGuard, device.index, kSessionGuardMs);
}

void EventRouter::documentStart(uint32_t address) {
    DocumentStartRecord start{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopDocumentStart, address, uintptr_t(&start), &count);
    int32_t key = int32_t(address);
    entityRequest(EntityRequest::StartJob, &key, uintptr_t(&start));
    setState(address, DeviceState::Scanning);
    const DeviceRecord device = lookUp(address);
    if (device.index >= 0)
        startTimer(TimerBase::ScanGuard, device.index, kSessionGuardMs);
}

void EventRouter::pageStart(uint32_t address) {
    PageRecord page{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopPage, address, uintptr_t(&page), &count);
    int32_t key = int32_t(address);
    entityRequest(EntityRequest::StartPage, &key, uintptr_t(&page));
    const int32_t index = page.index;
    if (index >= 0) {
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
        int32_t progress = 0;
        showProgress(index, &progress);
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
    for (int32_t count = 1; count > 0;) {
        // A scanner without a session slot writes no count; start from "nothing taken".
        count = -1;
        protocolCall(ProtocolRequest::PopScanData, address, uintptr_t(block.get()), &count);
        if (count < 0)
            break;
        int32_t inOut = int32_t(address);
        if (!entityRequest(EntityRequest::SaveScanData, &inOut, uintptr_t(block.get())))
            return;
        const int32_t index = inOut;
        if (index >= 0) {
            showProgress(index, &block->progress);
            startTimer(TimerBase::ScanGuard, index, kScanDataGuardMs);
        }
    }
    m_scanBlock = std::move(block);
}

void EventRouter::pageEnd(uint32_t address) {
    drainScanData(address);
    PageRecord page{};
    int32_t count = -1;
    protocolCall(ProtocolRequest::PopPage, address, uintptr_t(&page), &count);
    int32_t key = int32_t(address);
    entityRequest(EntityRequest::EndPage, &key, uintptr_t(&page));
    const int32_t index = page.index;
    if (index >= 0) {
        int32_t progress = 100;
        showProgress(index, &progress);
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
    }
}

void EventRouter::documentEnd(uint32_t address) {
    // Taken now: a box's nested loop may end other devices' documents meanwhile.
    const bool cancelled = std::exchange(m_endingEarly, false);
    int32_t key = int32_t(address);
    int32_t index = -1;
    entityRequest(EntityRequest::EndJob, &key, uintptr_t(&index));
    // The Office messages of a finished job run a nested loop, in which Shutdown may come.
    if (!componentsReady())
        return;
    if (index >= 0) {
        int32_t progress = 0;
        showProgress(index, &progress);
    }
    setState(address, DeviceState::LogIn);
    if (index >= 0)
        startTimer(TimerBase::ScanGuard, index, kSessionGuardMs);
    // Last, so that the device's state is settled while a failure's box is open.
    reportJobOutcome(address, cancelled);
}

bool EventRouter::reportJobOutcome(uint32_t address, bool cancelled) {
    auto outcome = std::make_unique<JobOutcomeRecord>();
    int32_t key = int32_t(address);
    if (!entityRequest(EntityRequest::PopJobOutcome, &key, uintptr_t(outcome.get())))
        return componentsReady();
    if (key < 0)
        return true;
    const JobOutcomeView view = jobOutcomeView(*outcome, cancelled);
    if (view.notify && platform::notificationsEnabled()) {
        platform::Notification note;
        note.summary = view.summary;
        note.body = view.body;
        note.openPath = view.openPath;
        note.folderPath = view.folderPath;
        note.openLabel = text(TextModule::MainCtrl, "JobNotice", "Open", "Open");
        note.folderLabel = text(TextModule::MainCtrl, "JobNotice", "ShowFolder", "Show in folder");
        note.critical = view.failed;
        platform::showNotification(note);
    }
    if (view.failed) {
        debugf(LogCategory::MainCtrl, "Scan not saved: %s: %s (error %d)",
               fieldText(outcome->deviceName).c_str(), fieldText(outcome->file).c_str(),
               outcome->error);
        // Once per job: the job's writing stopped at its first failure.
        m_failureBoxes.push_back({view.boxText, view.boxCaption});
        if (auto* window = m_manager.window())
            window->post(kMsgJobFailureBox, 0, 0);
    }
    return true;
}

void EventRouter::showJobFailureBoxes() {
    while (!m_failureBoxes.empty() && componentsReady()) {
        const FailureBox box = std::move(m_failureBoxes.front());
        m_failureBoxes.pop_front();
        platform::messageBox(box.text, box.caption, platform::MB_OK | platform::MB_ICONERROR);
    }
}

void EventRouter::sessionEnd(uint32_t address) {
    protocolRequest(ProtocolRequest::CloseConnection, address);
    const DeviceRecord device = lookUp(address);
    if (device.index < 0)
        return;
    if (device.state != int32_t(DeviceState::LogIn) &&
        device.state != int32_t(DeviceState::Online)) {
        // Finish the open page and document so that their files are written.
        if (!finishOpenDocument(address))
            return;
    }
    stopTimer(TimerBase::ScanGuard, device.index);
    startTimer(TimerBase::Status, device.index);
}

void EventRouter::connectionLost(uint32_t address) {
    protocolRequest(ProtocolRequest::CloseConnection, address);
    const DeviceRecord device = lookUp(address);
    if (device.index < 0 || device.state != int32_t(DeviceState::Busy))
        return;
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->tick(uintptr_t(TimerBase::ScanGuard) + uintptr_t(device.index));
}

void EventRouter::devicesAdded() {
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->stopPerDeviceTimers();
    auto preferences = std::make_unique<PreferenceRecord>();
    for (;;) {
        DeviceRecord device{};
        int32_t count = -1;
        uiRequest(UIRequest::PopAddedDevice, &count, uintptr_t(&device));
        if (count < 0)
            break;
        int32_t index = -1;
        entityRequest(EntityRequest::AddDevice, &index, uintptr_t(&device));
        uiRequest(UIRequest::AppendDevice, nullptr, uintptr_t(&device));
        *preferences = PreferenceRecord{};
        entityRequest(EntityRequest::GetPreference, &index, uintptr_t(preferences.get()));
        uiRequest(UIRequest::AppendPreference, nullptr, uintptr_t(preferences.get()));
    }
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->rebuild();
    protocolRequest(ProtocolRequest::SendFindDevice, 0);
    fireTrayForCount();
}

void EventRouter::devicesRemoved() {
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->stopPerDeviceTimers();
    for (;;) {
        DeviceRecord device{};
        int32_t count = -1;
        uiRequest(UIRequest::PopRemovedDevice, &count, uintptr_t(&device));
        if (count < 0)
            break;
        RegistrationRecord registration = registrationFromDevice(device);
        registration.address = 0;
        protocolCall(ProtocolRequest::SendUnsubscribe, device.discovery.address,
                     uintptr_t(&registration), nullptr);
        entityRequest(EntityRequest::RemoveDevice, nullptr, uintptr_t(&device));
        uiRequest(UIRequest::DropDeviceEntry, nullptr, uintptr_t(&device));
    }
    if (CScheduler* scheduler = m_manager.scheduler())
        scheduler->rebuild();
    fireTrayForCount();
}

void EventRouter::devicesChanged() {
    for (;;) {
        DeviceRecord device{};
        int32_t count = -1;
        uiRequest(UIRequest::PopChangedDevice, &count, uintptr_t(&device));
        if (count < 0)
            break;
        updateDevice(device);
    }
}

void EventRouter::preferencesChanged() {
    auto preferences = std::make_unique<PreferenceRecord>();
    for (;;) {
        *preferences = PreferenceRecord{};
        int32_t count = -1;
        uiRequest(UIRequest::PopChangedPreference, &count, uintptr_t(preferences.get()));
        if (count < 0)
            break;
        entityRequest(EntityRequest::UpdatePreference, nullptr, uintptr_t(preferences.get()));
        uiRequest(UIRequest::ReplacePreferenceEntry, nullptr, uintptr_t(preferences.get()));
    }
}

void EventRouter::refresh() {
    int32_t count = 0;
    entityRequest(EntityRequest::GetDeviceCount, &count, 0);
    protocolRequest(ProtocolRequest::SendFindDevice, 0);
    for (int32_t i = 0; i < count && i < kMaxDevices; ++i) {
        DeviceRecord device{};
        int32_t index = i;
        entityRequest(EntityRequest::GetDevice, &index, uintptr_t(&device));
        if (device.state == int32_t(DeviceState::Disconnected)) {
            if (CScheduler* scheduler = m_manager.scheduler())
                scheduler->setUserFlag(i, user_flag::kReconnectRequested);
            startTimer(TimerBase::FindDevice, i);
        } else {
            startTimer(TimerBase::Status, i);
        }
    }
}

}  // namespace pellux
