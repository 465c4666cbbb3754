#pragma once

// Protocol, entity and user-interface stand-ins that record every request in one ordered log
// and answer from programmable queues, plus a fixture that starts a main control over them.

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/connection_point.h"
#include "common/interfaces.h"
#include "common/records.h"
#include "mainctrl/events.h"
#include "mainctrl/manager.h"
#include "platform/message_box.h"
#include "platform/session_notifier.h"
#include "platform/timer_service.h"

namespace pellux::testing {

uint32_t ip(int a, int b, int c, int d);

// One line per request, in the order they were made, named by component and request:
// "protocol.SendFindDevice 10.0.0.1", "entity.SetDeviceState 10.0.0.1 6",
// "ui.SetProgress 0 100", "T4" (a tray state), "BOX ..." (a message box).
struct Recorder {
    std::vector<std::string> log;
    void add(std::string line) { log.push_back(std::move(line)); }
    void clear() { log.clear(); }
    // The lines that start with prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const;
    size_t count(const std::string& line) const;
    bool has(const std::string& line) const { return count(line) > 0; }
    // Position of the first line equal to text at or after from; npos when missing.
    size_t find(const std::string& line, size_t from = 0) const;
};

DeviceRecord makeDevice(int index, uint32_t address, DeviceState state, int32_t timeoutMs = 0,
                        uint8_t uid = 0, const char* userId = "USER1", int32_t pin = 1234);

class FakeProtocol : public IProtocolHandler {
public:
    explicit FakeProtocol(Recorder& r) : m_rec(r) {}
    HRESULT RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                   int32_t* pnRsvd) override;
    HRESULT Initialize() override { return S_OK; }
    HRESULT Advise(IProtocolEvents* sink, uint32_t* cookie) override {
        return m_sinks.advise(sink, cookie);
    }
    HRESULT Unadvise(uint32_t cookie) override { return m_sinks.unadvise(cookie); }
    void fire(int32_t nID, uint32_t dwIP) {
        m_sinks.fire([&](IProtocolEvents* s) { s->ProtocolEventService(nID, dwIP); });
    }

    // Queued answers for the pop requests.
    std::deque<DiscoveryRecord> discoveries;
    std::deque<int32_t> subscribeResults;
    std::deque<uint32_t> timeouts;
    std::deque<DeviceStatusRecord> statuses;
    std::deque<std::array<uint8_t, 8>> deviceIds;
    std::deque<ScanDataRecord> scanData;
    std::deque<PageRecord> pages;
    std::vector<uint8_t> location;
    std::vector<uint8_t> firmware;
    std::string applicationName;
    // What the last subscribe, unsubscribe and getclientpref carried.
    std::vector<RegistrationRecord> subscribes;
    std::vector<RegistrationRecord> unsubscribes;
    std::vector<ClientPrefBlock> clientPrefs;

private:
    Recorder& m_rec;
    ConnectionPoint<IProtocolEvents> m_sinks;
};

class FakeEntity : public IEntityHandler {
public:
    explicit FakeEntity(Recorder& r) : m_rec(r) {}
    HRESULT RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override { return S_OK; }
    HRESULT Advise(IEntityEvents* sink, uint32_t* cookie) override {
        return m_sinks.advise(sink, cookie);
    }
    HRESULT Unadvise(uint32_t cookie) override { return m_sinks.unadvise(cookie); }

    int find(uint32_t address) const;

    std::vector<DeviceRecord> devices;
    // Addresses with a scan job running, and the progress a saved block reports.
    std::map<uint32_t, bool> jobs;
    int32_t progress = 42;
    std::string lastDestination;
    std::vector<DeviceRecord> updates;
    // EndJob shows a message box first, as the real entity's Office hand-over can.
    bool boxAtEndJob = false;
    // What PopJobOutcome gives for an address, once.
    std::map<uint32_t, JobOutcomeRecord> outcomes;

private:
    Recorder& m_rec;
    ConnectionPoint<IEntityEvents> m_sinks;
};

class FakeUI : public IClientUIHandler {
public:
    explicit FakeUI(Recorder& r) : m_rec(r) {}
    HRESULT RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override { return S_OK; }
    HRESULT Advise(IClientUIEvents* sink, uint32_t* cookie) override {
        return m_sinks.advise(sink, cookie);
    }
    HRESULT Unadvise(uint32_t cookie) override { return m_sinks.unadvise(cookie); }
    void fire(int32_t nID, uint32_t dwIP) {
        m_sinks.fire([&](IClientUIEvents* s) { s->UIEventService(nID, dwIP); });
    }

    std::deque<DeviceRecord> added, removed, changed;
    std::deque<int32_t> changedPreferences;  // indices of changed preference records
    bool registrationReady = false;
    RegistrationRecord registration{};
    uint32_t discoveryTarget = 0;
    std::vector<DiscoveryRecord> offered;

private:
    Recorder& m_rec;
    ConnectionPoint<IClientUIEvents> m_sinks;
};

// A session service that reports what the test tells it to and counts its sleep delays.
class FakeSessionNotifier : public platform::SessionNotifier {
public:
    explicit FakeSessionNotifier(platform::SessionSignals s) : handlers(std::move(s)) {}
    bool available() const override { return isAvailable; }
    void takeSleepDelay() override {
        held = true;
        ++taken;
    }
    void releaseSleepDelay() override { held = false; }
    bool holdsSleepDelay() const override { return held; }

    platform::SessionSignals handlers;
    bool isAvailable = true;
    bool held = false;
    int taken = 0;
};

// Starts a main control over the fakes with a virtual clock and a recorded message box.
class MainCtrlFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the manager with these stored devices and starts it; the log is cleared after.
    void start(std::vector<DeviceRecord> stored);
    void protocolEvent(ProtocolEvent e, uint32_t address) { protocol->fire(int32_t(e), address); }
    void uiEvent(UIEvent e, uint32_t address = 0) { ui->fire(int32_t(e), address); }
    void advance(uint64_t ms) { clock.clock.advance(ms); }
    CScheduler& scheduler() { return *manager->scheduler(); }
    DeviceRecord& stored(int index) { return entity->devices[size_t(index)]; }
    void queueId(uint8_t uid);
    void queueStatus(uint8_t pellux, uint8_t busy, uint8_t idle, uint8_t error);

    platform::ScopedVirtualClock clock;
    Recorder rec;
    FakeProtocol* protocol = nullptr;
    FakeEntity* entity = nullptr;
    FakeUI* ui = nullptr;
    FakeSessionNotifier* session = nullptr;
    std::vector<DeviceRecord> initialDevices;
    std::vector<platform::MessageBoxRequest> boxes;
    std::function<void()> duringBox;
    std::unique_ptr<CMainCtrlManager> manager;
    uint32_t randomValue = 0;
};

}  // namespace pellux::testing
