/*
 * Implements the fakes and fixture declared alongside. Each fake turns a numbered request into one
 * Recorder line naming the component, the request (or its number) and its key arguments. It then
 * keeps a copy of what the caller passed, fills the caller's buffer from a queued answer, or edits
 * its in-memory device list. Pop requests share one rule: the count out-parameter gets the number
 * of answers still queued, or -1 when the queue was empty and nothing was written. SetUp registers
 * factories that build the fakes and keep pointers to them, so start must follow SetUp, and
 * queueId and queueStatus must follow start.
 */
#include "fake_components.h"

#include "common/requests.h"
#include "mainctrl/messages.h"
#include "platform/loader.h"

namespace pellux::testing {

// Packs four octets with the first one highest, so ip(10, 0, 0, 1) is 0x0A000001.
uint32_t ip(int a, int b, int c, int d) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

// rfind at position 0 is a starts-with test, so an empty prefix returns the whole log.
std::vector<std::string> Recorder::only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Counts exact matches only; each equal line adds 1, so duplicates are counted.
size_t Recorder::count(const std::string& line) const {
    size_t n = 0;
    for (const auto& l : log)
        n += l == line;
    return n;
}

// A from at or past the end returns npos at once, so find(b, find(a)) gives npos both when a is
// missing and when b never follows it.
size_t Recorder::find(const std::string& line, size_t from) const {
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == line)
            return i;
    return std::string::npos;
}

// Builds a stored device whose unique id is zero except its last byte. A uid of 0 means index + 1,
// so index 0 gets 1 and index 2 gets 3. At most 8 bytes of userId are copied.
DeviceRecord makeDevice(int index, uint32_t address, DeviceState state, int32_t timeoutMs,
                        uint8_t uid, const char* userId, int32_t pin) {
    DeviceRecord d{};
    d.index = index;
    copyText(d.name, "Scanner " + std::to_string(index));
    std::strncpy(d.userId, userId, 8);
    d.pin = pin;
    d.state = int32_t(state);
    d.registrationTimeoutMs = timeoutMs;
    d.discovery.uniqueId[7] = uid ? uid : uint8_t(index + 1);
    d.discovery.address = address;
    return d;
}

namespace {
// "protocol.SendFindDevice": the component and the request's name, its number when unnamed.
template <class Request>
std::string callName(const char* component, int32_t nID) {
    // requestName gives null for an id with no name, and then the decimal nID is used instead.
    const char* name = requestName(Request(nID));
    return std::string(component) + "." + (name ? name : std::to_string(nID));
}
std::string addr(uint32_t a) {
    return addressToText(a);
}
template <typename T>
void pop(std::deque<T>& queue, uintptr_t data, int32_t* count) {
    if (queue.empty()) {
        if (count)
            *count = -1;
        return;
    }
    std::memcpy(reinterpret_cast<void*>(data), &queue.front(), sizeof(T));
    queue.pop_front();
    if (count)
        *count = int32_t(queue.size());
}
}  // namespace

HRESULT FakeProtocol::RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                             int32_t* pnRsvd) {
    // Logged before the switch, so requests the fake does not handle still show up in order.
    m_rec.add(callName<ProtocolRequest>("protocol", nID) + " " + addr(dwIP));
    auto* data = reinterpret_cast<void*>(dwpData);
    switch (ProtocolRequest(nID)) {
        case ProtocolRequest::SendSubscribe:
        case ProtocolRequest::SendUnsubscribe: {
            // The copy is kept before the address is overwritten, so the stored record has the
            // address the caller sent.
            auto* r = static_cast<RegistrationRecord*>(data);
            (nID == 2 ? subscribes : unsubscribes).push_back(*r);
            r->address = ip(192, 168, 0, 99);  // the PC's own address, as the protocol writes it
            break;
        }
        case ProtocolRequest::SendClientPref:
            clientPrefs.push_back(*static_cast<ClientPrefBlock*>(data));
            break;
        case ProtocolRequest::PopDiscovery:
            pop(discoveries, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopSubscribeResult:
            pop(subscribeResults, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopTimeout:
            pop(timeouts, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopStatus:
            pop(statuses, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopDeviceId:
            pop(deviceIds, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopScanData:
            pop(scanData, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopPage:
            pop(pages, dwpData, pnRsvd);
            break;
        case ProtocolRequest::PopLocation:
            // Copies at most 52 bytes; a shorter vector leaves the rest of the caller's buffer as
            // it was.
            std::memcpy(data, location.data(), std::min<size_t>(location.size(), 52));
            break;
        case ProtocolRequest::PopFirmwareVersion:
            std::memcpy(data, firmware.data(), std::min<size_t>(firmware.size(), 20));
            break;
        case ProtocolRequest::PopApplicationName:
            // strncpy writes at most 30 bytes and pads a shorter name with zeros.
            std::strncpy(static_cast<char*>(data), applicationName.c_str(), 30);
            break;
        default:
            break;
    }
    return S_OK;
}

// Position of the first device with this address, or -1.
int FakeEntity::find(uint32_t address) const {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].discovery.address == address)
            return int(i);
    return -1;
}

HRESULT FakeEntity::RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    // The line is only added after the switch, so a message box shown inside EndJob is logged
    // before the entity line that caused it.
    std::string line = callName<EntityRequest>("entity", nID);
    auto* data = reinterpret_cast<void*>(dwpData);
    auto* device = static_cast<DeviceRecord*>(data);
    switch (EntityRequest(nID)) {
        case EntityRequest::GetPreferenceCount:
        case EntityRequest::GetDeviceCount:
            *pnRsvd = int32_t(devices.size());
            break;
        case EntityRequest::GetPreference: {
            line += " " + std::to_string(*pnRsvd);
            auto* p = static_cast<PreferenceRecord*>(data);
            // An out-of-range index is still logged but leaves the caller's record untouched.
            if (*pnRsvd >= 0 && size_t(*pnRsvd) < devices.size())
                p->index = *pnRsvd;
            break;
        }
        case EntityRequest::GetDevice:
            line += " " + std::to_string(*pnRsvd);
            if (*pnRsvd >= 0 && size_t(*pnRsvd) < devices.size())
                *device = devices[size_t(*pnRsvd)];
            break;
        // pnRsvd carries the address in; on a miss the caller's record keeps its fields and only
        // its index becomes -1.
        case EntityRequest::FindDeviceByAddress: {
            line += " " + addr(uint32_t(*pnRsvd));
            int i = find(uint32_t(*pnRsvd));
            if (i >= 0)
                *device = devices[size_t(i)];
            device->index = i;
            break;
        }
        case EntityRequest::FindDeviceByUid: {
            int found = -1;
            // The loop does not stop at a match, so when ids repeat, the last matching device
            // wins.
            for (size_t i = 0; i < devices.size(); ++i)
                if (std::memcmp(devices[i].discovery.uniqueId, device->discovery.uniqueId, 8) == 0)
                    found = int(i);
            if (found >= 0)
                *device = devices[size_t(found)];
            device->index = found;
            *pnRsvd = found;
            break;
        }
        case EntityRequest::SetDeviceState: {
            // data points to the new state; an unknown address is logged but changes nothing.
            const int32_t state = *static_cast<int32_t*>(data);
            line += " " + addr(uint32_t(*pnRsvd)) + " " + std::to_string(state);
            int i = find(uint32_t(*pnRsvd));
            if (i >= 0)
                devices[size_t(i)].state = state;
            break;
        }
        case EntityRequest::GetPreferenceByAddress:
        case EntityRequest::GetPreferenceForDestination: {
            line += " " + addr(uint32_t(*pnRsvd));
            auto* p = static_cast<PreferenceRecord*>(data);
            if (nID == 9)
                lastDestination = fieldText(p->profiles[0].destination);
            // An unknown address gives index -1; a known one gets resolution 300 and a first
            // destination in profile 0.
            int i = find(uint32_t(*pnRsvd));
            p->index = i;
            if (i >= 0) {
                p->profiles[0].settings.xResolution = 300;
                copyText(p->profiles[0].settings.destinations[0], "1Viewer");
            }
            break;
        }
        case EntityRequest::AddDevice:
            // The device is appended, so with two stored devices it gets index 2, returned both in
            // the record and in pnRsvd.
            device->index = int32_t(devices.size());
            *pnRsvd = device->index;
            devices.push_back(*device);
            line += " " + std::to_string(device->index);
            break;
        case EntityRequest::UpdateDevice:
            line += " " + std::to_string(device->index) + " " + addr(device->discovery.address) +
                    " " + std::to_string(device->state);
            // Every update is kept in updates, but only an in-range index overwrites the stored
            // device.
            updates.push_back(*device);
            if (device->index >= 0 && size_t(device->index) < devices.size())
                devices[size_t(device->index)] = *device;
            break;
        case EntityRequest::RemoveDevice: {
            line += " " + addr(device->discovery.address);
            int i = find(device->discovery.address);
            if (i >= 0) {
                // Renumbers after erasing so each index equals its position; removing index 1 of
                // three turns the old index 2 into 1.
                devices.erase(devices.begin() + i);
                for (size_t k = 0; k < devices.size(); ++k)
                    devices[k].index = int32_t(k);
            }
            break;
        }
        case EntityRequest::StartJob:
            line += " " + addr(uint32_t(*pnRsvd));
            // Marks a job as running for the address; starting it again changes nothing.
            jobs[uint32_t(*pnRsvd)] = true;
            break;
        case EntityRequest::StartPage:
        case EntityRequest::EndPage: {
            line += " " + addr(uint32_t(*pnRsvd));
            auto* page = static_cast<PageRecord*>(data);
            // Gives the device position only while a job runs, and -1 if the address has a job but
            // no stored device.
            page->index = jobs.count(uint32_t(*pnRsvd)) ? find(uint32_t(*pnRsvd)) : -1;
            break;
        }
        case EntityRequest::SaveScanData: {
            line += " " + addr(uint32_t(*pnRsvd));
            const uint32_t address = uint32_t(*pnRsvd);
            const bool job = jobs.count(address) != 0;
            *pnRsvd = job ? find(address) : -1;
            if (job)
                static_cast<ScanDataRecord*>(data)->progress = progress;
            break;
        }
        case EntityRequest::EndJob: {
            line += " " + addr(uint32_t(*pnRsvd));
            // The box comes before the job is erased, so a duringBox callback still sees the job
            // as running.
            if (boxAtEndJob)
                platform::messageBox("Cannot find dll", "Pellux", platform::MB_OK);
            const uint32_t address = uint32_t(*pnRsvd);
            // erase reports whether a job existed, so a second EndJob for the same address gets
            // -1.
            const bool job = jobs.erase(address) != 0;
            *static_cast<int32_t*>(data) = job ? find(address) : -1;
            break;
        }
        case EntityRequest::PopJobOutcome: {
            const uint32_t address = uint32_t(*pnRsvd);
            line += " " + addr(address);
            auto found = outcomes.find(address);
            *pnRsvd = -1;
            if (found != outcomes.end()) {
                *static_cast<JobOutcomeRecord*>(data) = found->second;
                *pnRsvd = found->second.index;
                outcomes.erase(found);
            }
            break;
        }
        default:
            break;
    }
    m_rec.add(line);
    return S_OK;
}

HRESULT FakeUI::RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    std::string line = callName<UIRequest>("ui", nID);
    auto* data = reinterpret_cast<void*>(dwpData);
    // Same count rule as pop, but the record is assigned rather than copied as bytes, and pnRsvd
    // must not be null.
    auto popDevice = [&](std::deque<DeviceRecord>& queue) {
        if (queue.empty()) {
            *pnRsvd = -1;
            return;
        }
        *static_cast<DeviceRecord*>(data) = queue.front();
        queue.pop_front();
        *pnRsvd = int32_t(queue.size());
    };
    switch (UIRequest(nID)) {
        case UIRequest::GetDiscoveryRequest:
            // Only the address field is filled, from discoveryTarget.
            static_cast<DiscoveryRecord*>(data)->address = discoveryTarget;
            break;
        case UIRequest::PopAddedDevice:
            popDevice(added);
            break;
        case UIRequest::PopRemovedDevice:
            popDevice(removed);
            break;
        case UIRequest::PopChangedDevice:
            popDevice(changed);
            break;
        case UIRequest::PopChangedPreference:
            if (changedPreferences.empty()) {
                *pnRsvd = -1;
            } else {
                // Only the index field is written; the rest of the preference record is left to
                // the caller.
                static_cast<PreferenceRecord*>(data)->index = changedPreferences.front();
                changedPreferences.pop_front();
                *pnRsvd = int32_t(changedPreferences.size());
            }
            break;
        case UIRequest::GetRegistrationRequest:
            // The record is not cleared after use, so every request while registrationReady is set
            // gets the same registration.
            if (registrationReady) {
                *static_cast<RegistrationRecord*>(data) = registration;
                *pnRsvd = 0;
            } else {
                *pnRsvd = -1;
            }
            break;
        case UIRequest::AddDiscoveredDevice:
            // Keeps each offered discovery for the test to inspect.
            offered.push_back(*static_cast<DiscoveryRecord*>(data));
            break;
        case UIRequest::RegistrationResult:
            line += " " + std::to_string(*pnRsvd);
            break;
        case UIRequest::SetDeviceStatus:
            line +=
                " " + addr(uint32_t(*pnRsvd)) + " " + std::to_string(*static_cast<int32_t*>(data));
            break;
        case UIRequest::SetProgress:
            line +=
                " " + std::to_string(*pnRsvd) + " " + std::to_string(*static_cast<int32_t*>(data));
            break;
        case UIRequest::AppendDevice:
        case UIRequest::ReplaceDeviceEntry:
        case UIRequest::DropDeviceEntry:
            line += " " + addr(static_cast<DeviceRecord*>(data)->discovery.address);
            break;
        case UIRequest::AppendPreference:
        case UIRequest::ReplacePreferenceEntry:
            line += " " + std::to_string(static_cast<PreferenceRecord*>(data)->index);
            break;
        default:
            break;
    }
    m_rec.add(line);
    return S_OK;
}

void MainCtrlFixture::SetUp() {
    // Each factory stores the fake it creates in the fixture, so tests can reach it after the
    // manager loads it.
    platform::registerFactory(kProtocolLibrary, [this]() -> IComponent* {
        protocol = new FakeProtocol(rec);
        return protocol;
    });
    platform::registerFactory(kEntityLibrary, [this]() -> IComponent* {
        entity = new FakeEntity(rec);
        // Takes initialDevices at creation time, which is why start sets them before the manager
        // is created.
        entity->devices = initialDevices;
        return entity;
    });
    platform::registerFactory(kClientUILibrary, [this]() -> IComponent* {
        ui = new FakeUI(rec);
        return ui;
    });
    platform::setSessionNotifierFactory([this](platform::SessionSignals s) {
        auto notifier = std::make_unique<FakeSessionNotifier>(std::move(s));
        session = notifier.get();
        return notifier;
    });
    // Every box is kept and logged as "BOX caption", and duringBox runs while the box is open.
    // Every box is answered with IDOK.
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        rec.add("BOX " + r.caption);
        if (duringBox)
            duringBox();
        return platform::IDOK;
    });
}

void MainCtrlFixture::TearDown() {
    // The manager is destroyed while the factories, notifier factory and box answerer are still
    // set, so any box shown during shutdown is still recorded.
    manager.reset();
    platform::clearFactories();
    platform::setSessionNotifierFactory(nullptr);
    platform::setMessageBoxAnswerer(nullptr);
}

void MainCtrlFixture::start(std::vector<DeviceRecord> devices) {
    initialDevices = std::move(devices);
    manager = std::make_unique<CMainCtrlManager>();
    // The lambda reads randomValue on every call, so a test can change it after start.
    manager->setRandomForTesting([this] { return randomValue; });
    // Each tray state is logged as "T" plus its number. ASSERT_EQ returns from start on failure,
    // so the log is then not cleared.
    ASSERT_EQ(manager->Initialize([this](int32_t s) { rec.add("T" + std::to_string(s)); }), S_OK);
    // Clears the requests made by Initialize, so tests see only what follows.
    rec.clear();
}

void MainCtrlFixture::queueId(uint8_t uid) {
    std::array<uint8_t, 8> id{};
    // Sets only the last byte, matching makeDevice, so queueId(3) matches a device made with index
    // 2 or uid 3.
    id[7] = uid;
    protocol->deviceIds.push_back(id);
}

void MainCtrlFixture::queueStatus(uint8_t pellux, uint8_t busy, uint8_t idle, uint8_t error) {
    // The third status field is always 0.
    protocol->statuses.push_back(DeviceStatusRecord{pellux, busy, 0, idle, error});
}

}  // namespace pellux::testing
