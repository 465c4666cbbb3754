/*
 * Tests CProtocolManager's datagram handling, request dispatch, per-scanner slots and reaction to
 * local address changes. The fixture's only adapter has an address this machine lacks, so neither
 * datagram socket binds, and datagrams are handed in through receiveDatagramForTesting. Initialize
 * gets a callback that records every (event id, sender) pair and then forwards it to onEvent, so a
 * test can act in the middle of an event. Queued records are taken out through
 * RequestProtocolService with a raw buffer and a count. In these tests the count becomes the
 * number of records left after the pop, or -1 when the queue is empty. A final test drives session
 * connections over Unix socket pairs.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/requests.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "protocol/manager.h"
#include "protocol/tests/fake_network.h"
#include "protocol/tests/scanner_messages.h"

namespace pellux {
namespace {

using test::FakeNetwork;

// Scanner addresses in host order; kS2 is 192.0.2.102.
constexpr uint32_t kS1 = 0xC0000265;  // 192.0.2.101
constexpr uint32_t kS2 = 0xC0000266;
// An address this machine does not have: the sockets cannot be bound, so nothing here can
// reach a network; datagrams are handed in directly.
constexpr const char* kUnboundAddress = "192.0.2.250";

// RequestProtocolService takes plain int32 ids, so each enum value is cast to its underlying
// number.
int32_t req(ProtocolRequest r) {
    return int32_t(r);
}

class ManagerTest : public ::testing::Test {
protected:
    // The capture and the adapter list are set before the manager is built and initialized. This
    // lets the socket-creation errors and the first table read (adapterReads is 1 at start) land
    // in this fixture.
    void SetUp() override {
        platform::setDebugCapture(
            [this](platform::LogCategory, const std::string& line) { debug.push_back(line); });
        net.adapterList = std::vector<AdapterInfo>{
            {"eth0", true, true, kUnboundAddress, {0x02, 0, 0, 0, 0, 0x0A}}};
        manager = std::make_unique<CProtocolManager>(net);
        // Every event is recorded before onEvent runs, so `events` already holds the current event
        // while the hook acts.
        manager->Initialize([this](int32_t id, uint32_t ip) {
            events.push_back({id, ip});
            if (onEvent)
                onEvent(id, ip);
        });
    }
    // The manager is destroyed while the capture still points at `debug`, so anything it logs on
    // shutdown reaches a live vector.
    void TearDown() override {
        manager.reset();
        platform::setDebugCapture(nullptr);
    }
    void receive(const std::vector<uint8_t>& bytes, uint32_t from) {
        manager->receiveDatagramForTesting(bytes, from);
    }
    // The buffer travels as an integer; a null `data` becomes 0, which is how the tests pass no
    // buffer.
    void request(ProtocolRequest r, uint32_t ip, void* data = nullptr, int32_t* count = nullptr) {
        manager->RequestProtocolService(req(r), ip, reinterpret_cast<uintptr_t>(data), count);
    }

    FakeNetwork net;
    std::unique_ptr<CProtocolManager> manager;
    std::vector<std::pair<int32_t, uint32_t>> events;
    std::function<void(int32_t, uint32_t)> onEvent;
    std::vector<std::string> debug;
};

TEST_F(ManagerTest, UnbindableAddressLeavesBothDatagramSocketsAbsent) {
    EXPECT_EQ(manager->localAddressText(), kUnboundAddress);
    EXPECT_EQ(manager->sockets()->trapSocket(), nullptr);
    EXPECT_EQ(manager->sockets()->requestSocket(), nullptr);
    bool trapLine = false, udpLine = false;
    for (const auto& l : debug) {
        trapLine |= l.rfind("Trap Demon Error :cannot create new socket, code=", 0) == 0;
        udpLine |= l.rfind("UDP socket Error :cannot create new socket, code=", 0) == 0;
    }
    EXPECT_TRUE(trapLine);
    EXPECT_TRUE(udpLine);
    // Sending through absent sockets does nothing and does not fail.
    RegistrationRecord r{};
    // Even with no socket to send through, SendSubscribe fills the record's address with the local
    // address: 0xC00002FA is 192.0.2.250.
    request(ProtocolRequest::SendSubscribe, kS1, &r);
    EXPECT_EQ(r.address, 0xC00002FAu);
}

// A subscribe reply first gives kS1 a slot, because the per-scanner queues (timeout, status,
// location, firmware) only keep records for scanners that have one.
TEST_F(ManagerTest, EveryDatagramKindIsQueuedAndAnnounced) {
    request(ProtocolRequest::CloseSession, kS1);
    receive(test::subscribeReply(0), kS1);  // gives kS1 a slot
    const uint8_t status[5] = {1, 2, 3, 4, 5};
    const sim::Bytes uid = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ProtocolEvent event;
        ProtocolRequest pop;
        std::vector<uint8_t> expected;  // the popped record
    };
    // 60 bytes are sent; the pop is expected to give only the first 52, so the last eight are
    // dropped.
    std::vector<uint8_t> location(60, 'L');
    // Each case is one datagram, the event it must raise and the record its pop must give. A
    // timeout of 600 is 0x0258, so it is expected low byte first: 0x58, 0x02, 0, 0. Firmware text
    // is zero-padded to 20 bytes.
    const std::vector<Case> cases = {
        {"get-timeout reply",
         test::deviceMessage(sim::kResponse, "std-scan-gettimeout-timeout", sim::kTagInteger,
                             sim::be32(600)),
         ProtocolEvent::TimeoutReply,
         ProtocolRequest::PopTimeout,
         {0x58, 0x02, 0, 0}},
        {"get-status reply",
         test::statusMessage(sim::kResponse, "std-scan-getstatus-", status),
         ProtocolEvent::StatusReply,
         ProtocolRequest::PopStatus,
         {1, 2, 3, 4, 5}},
        {"status trap",
         test::statusMessage(sim::kTrap, "std-scan-statustrap-", status),
         ProtocolEvent::StatusTrap,
         ProtocolRequest::PopStatus,
         {1, 2, 3, 4, 5}},
        {"notify-timeout trap",
         test::deviceMessage(sim::kTrap, "std-scan-notifytimeout-timeout", sim::kTagInteger,
                             sim::be32(30)),
         ProtocolEvent::TimeoutTrap,
         ProtocolRequest::PopTimeout,
         {30, 0, 0, 0}},
        {"location trap",
         test::deviceMessage(sim::kTrap, "std-scan-capabilitytrap-location", sim::kTagOctets,
                             location),
         ProtocolEvent::LocationTrap, ProtocolRequest::PopLocation, std::vector<uint8_t>(52, 'L')},
        {"firmware trap",
         test::deviceMessage(sim::kTrap, "std-scan-capabilitytrap-firmware-version",
                             sim::kTagOctets, sim::text("2.01")),
         ProtocolEvent::FirmwareTrap,
         ProtocolRequest::PopFirmwareVersion,
         {'2', '.', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"find-device reply",
         test::deviceMessage(sim::kResponse, "std-scan-find-device-uid-response", sim::kTagOctets,
                             uid),
         ProtocolEvent::DeviceIdReply, ProtocolRequest::PopDeviceId, uid},
        {"address trap",
         test::deviceMessage(sim::kTrap, "std-scan-capabilitytrap-ip", sim::kTagOctets, uid),
         ProtocolEvent::AddressTrap, ProtocolRequest::PopDeviceId, uid},
        {"startup trap",
         test::deviceMessage(sim::kTrap, "std-scan-startuptrap-uid", sim::kTagOctets, uid),
         ProtocolEvent::StartupTrap, ProtocolRequest::PopDeviceId, uid},
        {"connection request trap",
         test::deviceMessage(sim::kTrap, "std-scan-request-tcp-connection", sim::kTagOctets, uid),
         ProtocolEvent::ConnectionRequest, ProtocolRequest::PopDeviceId, uid},
    };
    // The buffer is pre-filled with 0xCC and the count set to 99, so unwritten bytes and an
    // untouched count both show. Count 0 means the popped record was the only one queued.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        receive(c.bytes, kS1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], std::make_pair(int32_t(c.event), kS1));
        std::vector<uint8_t> out(c.expected.size(), 0xCC);
        int32_t count = 99;
        // Global queues ignore the address.
        request(c.pop, c.pop == ProtocolRequest::PopDeviceId ? 0 : kS1, out.data(), &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(out, c.expected);
    }
}

// Discovery replies need no slot. Both raise event 1, and pops return them oldest first, with the
// count falling from 1 to 0.
TEST_F(ManagerTest, DiscoveryRepliesQueueGloballyInArrivalOrder) {
    receive(test::discoveryReply({1, 1, 1, 1, 1, 1, 0, 0}, "first"), kS1);
    receive(test::discoveryReply({2, 2, 2, 2, 2, 2, 0, 0}, "second"), kS2);
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, uint32_t>>{{1, kS1}, {1, kS2}}));
    DiscoveryRecord d{};
    int32_t count = 0;
    request(ProtocolRequest::PopDiscovery, 0, &d, &count);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(d.modelName, "first");
    EXPECT_EQ(d.compositions, 0u);
    request(ProtocolRequest::PopDiscovery, 0, &d, &count);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(d.modelName, "second");
    // Empty: -1 and the buffer as it was.
    DiscoveryRecord untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    request(ProtocolRequest::PopDiscovery, 0, &untouched, &count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(untouched.modelName[0], 0x5A);
}

// With no slot for kS2, the trap still raises event 7, but nothing is queued. Unlike an empty
// queue, the pop then leaves the count (42) and the buffer as they were.
TEST_F(ManagerTest, StatusTrapWithoutSlotIsAnnouncedButNotKept) {
    const uint8_t status[5] = {0, 0, 0, 1, 1};
    receive(test::statusMessage(sim::kTrap, "std-scan-statustrap-", status), kS2);
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, uint32_t>>{{7, kS2}}));
    DeviceStatusRecord out{9, 9, 9, 9, 9};
    int32_t count = 42;
    request(ProtocolRequest::PopStatus, kS2, &out, &count);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(std::memcmp(&out, "\x09\x09\x09\x09\x09", 5), 0);
}

// A second subscribe reply on the same slot stores its result (-1) and discards the status trap
// queued before it, so the status pop then reports -1.
TEST_F(ManagerTest, SecondSubscribeReplyDiscardsWhatWasQueued) {
    receive(test::subscribeReply(0), kS1);
    const uint8_t status[5] = {0, 0, 0, 1, 0};
    receive(test::statusMessage(sim::kTrap, "std-scan-statustrap-", status), kS1);
    receive(test::subscribeReply(-1), kS1);
    int32_t result = 5, count = 5;
    request(ProtocolRequest::PopSubscribeResult, kS1, &result, &count);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(count, 0);
    DeviceStatusRecord out{};
    request(ProtocolRequest::PopStatus, kS1, &out, &count);
    EXPECT_EQ(count, -1);
}

// Slots are limited to 32. The 33rd scanner's reply still raises event 2, but gets no slot, so its
// result pop leaves both values untouched, while the 32nd's gives 0.
TEST_F(ManagerTest, ThirtyThirdScannerIsAnnouncedWithoutASlot) {
    for (uint32_t i = 1; i <= 33; ++i)
        receive(test::subscribeReply(0), 0x0A000000 + i);
    ASSERT_EQ(events.size(), 33u);
    EXPECT_EQ(events.back(), std::make_pair(int32_t(2), 0x0A000000u + 33));
    EXPECT_EQ(manager->slots().used(), 32);
    int32_t result = 7, count = 7;
    request(ProtocolRequest::PopSubscribeResult, 0x0A000000 + 33, &result, &count);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(count, 7);
    request(ProtocolRequest::PopSubscribeResult, 0x0A000000 + 32, &result, &count);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 0);
}

// The hook checks that the slot still exists while event 4 is delivered; it is freed only
// afterwards.
TEST_F(ManagerTest, UnsubscribeReplyFreesTheSlotAfterItsEvent) {
    receive(test::subscribeReply(0), kS1);
    bool slotDuringEvent = false;
    onEvent = [&](int32_t id, uint32_t ip) {
        if (id == 4)
            slotDuringEvent = manager->slots().find(ip) != nullptr;
    };
    receive(test::unsubscribeReply(), kS1);
    EXPECT_EQ(events.back(), std::make_pair(int32_t(4), kS1));
    EXPECT_TRUE(slotDuringEvent);
    EXPECT_EQ(manager->slots().find(kS1), nullptr);
    // Without a slot it is still announced.
    receive(test::unsubscribeReply(), kS2);
    EXPECT_EQ(events.back(), std::make_pair(int32_t(4), kS2));
}

TEST_F(ManagerTest, MalformedDatagramsAreDroppedWithoutEvent) {
    // Each datagram breaks a different parsing rule, and none of them may raise an event.
    std::vector<std::vector<uint8_t>> bad = {
        // A discovery reply with one unknown attribute.
        sim::MessageWriter(sim::kResponse)
            .attribute(sim::kDeviceGroup, "std-scan-discovery-uid", sim::kTagOctets, {1})
            .attribute(sim::kDeviceGroup, "std-scan-bogus", sim::kTagOctets, {1})
            .finish(),
        // Unknown first attribute, unknown class, an element running past the end.
        test::deviceMessage(sim::kTrap, "std-scan-nothing", sim::kTagByte, {1}),
        test::deviceMessage(0x08, "std-scan-startuptrap-uid", sim::kTagOctets, {1}),
        {0x03, 0x01, 0x04, 0x02, 0, 0, 0, 4, 0x25, 0x00, 0xFF, 0x41},
        // A session message arriving by datagram.
        sim::MessageWriter(sim::kRequest)
            .attribute(sim::kClientGroup, "std-scan-session-open", sim::kTagByte, {0})
            .finish(),
    };
    for (const auto& b : bad)
        receive(b, kS1);
    EXPECT_TRUE(events.empty());
}

// The change is reported here, and the next request (the discovery pop) applies it. Slots are then
// dropped without events, the device id comes from the new MAC padded to eight bytes, and the
// global discovery queue survives.
TEST_F(ManagerTest, AddressChangeDropsSessionsButKeepsGlobalQueues) {
    receive(test::subscribeReply(0), kS1);
    receive(test::discoveryReply({1, 1, 1, 1, 1, 1, 0, 0}, "kept"), kS1);
    net.adapterList =
        std::vector<AdapterInfo>{{"eth0", true, true, "192.0.2.251", {0x02, 0, 0, 0, 0, 0x0B}}};
    net.notifyChange();
    events.clear();
    DiscoveryRecord d{};
    int32_t count = 0;
    request(ProtocolRequest::PopDiscovery, 0, &d, &count);
    EXPECT_EQ(manager->localAddressText(), "192.0.2.251");
    EXPECT_EQ(manager->deviceId(), (PcDeviceId{0x02, 0, 0, 0, 0, 0x0B, 0, 0}));
    EXPECT_EQ(manager->slots().used(), 0);
    EXPECT_TRUE(events.empty());  // sessions go without an event
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(d.modelName, "kept");
}

// With a loopback address, each request rebuilds, which the test counts through the "Local address
// changed" log lines: three requests give three rebuilds.
TEST_F(ManagerTest, LoopbackAddressRebuildsOnEveryRequest) {
    net.adapterList = std::vector<AdapterInfo>{};
    net.hostAddress = "127.0.0.1";
    net.notifyChange();
    auto rebuilds = [&] {
        int n = 0;
        for (const auto& l : debug)
            n += l.rfind("Local address changed", 0) == 0 ? 1 : 0;
        return n;
    };
    debug.clear();
    for (int i = 0; i < 3; ++i)
        request(ProtocolRequest::PopDiscovery, 0);
    EXPECT_EQ(rebuilds(), 3);
    EXPECT_EQ(manager->localAddressText(), "127.0.0.1");
}

// The tables are read at start and then only after a reported change: requests alone never
// read them, a burst of notifications costs one reading, whether the event loop or the next
// request sees it first, and a new host name counts as a change while the address came from it.
TEST_F(ManagerTest, TablesAreReadAgainOnlyAfterAReportedChange) {
    // The tables were read once while the fixture set the manager up. Five requests alone add no
    // read.
    const int atStart = net.adapterReads;
    EXPECT_EQ(atStart, 1);
    for (int i = 0; i < 5; ++i)
        request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, atStart);

    // A burst of 50 notifications followed by two requests costs exactly one read.
    net.notifyChange(50);  // an interface flapping
    request(ProtocolRequest::PopScanData, kS1);
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, atStart + 1);

    // This time the event loop handles the burst first; further loop passes and the next request
    // add no second read.
    net.notifyChange(50);
    platform::runUntil([&] { return net.adapterReads > atStart + 1; }, 5000);
    platform::processEvents();  // nothing further is delivered
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, atStart + 2);

    // The fixture's adapter decides the address; once the host name does, renaming counts.
    net.adapterList = std::vector<AdapterInfo>{};
    net.notifyChange();
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, atStart + 3);
    net.host = "renamed";
    request(ProtocolRequest::PopScanData, kS1);
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, atStart + 4);
}

// While an Ethernet adapter with a gateway decides the address, the host name cannot change
// it: requests do not ask for it, and a rename alone reads nothing again.
TEST_F(ManagerTest, HostNameIsWatchedOnlyWhileTheAddressCameFromIt) {
    // With a gatewayed adapter deciding, a rename triggers neither a table read nor a host-name
    // read, as both counters show.
    net.adapterList =
        std::vector<AdapterInfo>{{"eth0", true, true, "192.0.2.253", {0x02, 0, 0, 0, 0, 0x0D}}};
    net.notifyChange();
    request(ProtocolRequest::PopScanData, kS1);
    ASSERT_EQ(manager->localAddressText(), "192.0.2.253");
    const int reads = net.adapterReads, names = net.hostNameReads;
    net.host = "renamed";
    for (int i = 0; i < 5; ++i)
        request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, reads);
    EXPECT_EQ(net.hostNameReads, names);

    // Without the adapter the host name decides again, and its next change is seen.
    net.adapterList = std::vector<AdapterInfo>{};
    net.notifyChange();
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, reads + 1);
    net.host = "renamed again";
    request(ProtocolRequest::PopScanData, kS1);
    EXPECT_EQ(net.adapterReads, reads + 2);
}

// A change seen by the event loop before any request still rebuilds at the next request.
TEST_F(ManagerTest, ChangeDeliveredByTheLoopRebuildsAtTheNextRequest) {
    // The event loop rereads the tables, but the address and slots stay as they were until a
    // request applies the change.
    receive(test::subscribeReply(0), kS1);
    ASSERT_EQ(manager->slots().used(), 1);
    net.adapterList =
        std::vector<AdapterInfo>{{"eth0", true, true, "192.0.2.252", {0x02, 0, 0, 0, 0, 0x0C}}};
    net.notifyChange();
    platform::runUntil([&] { return net.adapterReads > 1; }, 5000);
    EXPECT_EQ(manager->localAddressText(), kUnboundAddress);  // sockets move at a request
    request(ProtocolRequest::PopStatus, kS1);
    EXPECT_EQ(manager->localAddressText(), "192.0.2.252");
    EXPECT_EQ(manager->slots().used(), 0);
}

// With no buffer, pops and sends leave the count unchanged. So do the raw ids below, passed with a
// zero buffer, and the queued subscribe result is still there afterwards.
TEST_F(ManagerTest, RequestsWithoutBuffersOrBeforeInitializeDoNothing) {
    receive(test::subscribeReply(0), kS1);
    int32_t count = 3;
    for (auto r : {ProtocolRequest::PopDiscovery, ProtocolRequest::PopStatus,
                   ProtocolRequest::PopSubscribeResult, ProtocolRequest::SendDiscovery,
                   ProtocolRequest::SendSubscribe, ProtocolRequest::SendClientPref})
        request(r, kS1, nullptr, &count);
    EXPECT_EQ(count, 3);
    for (int32_t id : {0, 8, 17, 34, -1})
        manager->RequestProtocolService(id, kS1, 0, &count);
    EXPECT_EQ(count, 3);
    // The subscribe result is still there.
    int32_t result = 9;
    request(ProtocolRequest::PopSubscribeResult, kS1, &result, &count);
    EXPECT_EQ(result, 0);

    // A manager that was never initialized ignores requests, and a request does not initialize it.
    CProtocolManager fresh(net);
    fresh.RequestProtocolService(req(ProtocolRequest::PopDiscovery), 0, 0, &count);
    EXPECT_FALSE(fresh.initialized());
}

// The scanner's old connection ends (its close is reported after the message before it) and
// the scanner is on a new connection before that report is handled: the report must not
// close the new connection or free the new session.
TEST_F(ManagerTest, LateErrorOfAReplacedConnectionLeavesTheNewSessionOpen) {
    // Each socket pair stands in for a scanner connection, and the manager adopts end [1]. The
    // session-open message followed by closing the peer makes the old connection report the
    // message and then its close. The hook adopts a new connection during SessionOpen, before that
    // close report is handled.
    int oldPair[2], newPair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, oldPair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, newPair), 0);
    manager->sockets()->adoptConnection(oldPair[1], kS1);
    const uint64_t oldId = manager->sockets()->findConnection(kS1)->id();
    bool replaced = false;
    onEvent = [&](int32_t id, uint32_t) {
        if (id == int32_t(ProtocolEvent::SessionOpen) && !replaced) {
            replaced = true;
            manager->sockets()->adoptConnection(newPair[1], kS1);
        }
    };
    auto open = sim::MessageWriter(sim::kRequest)
                    .attribute(sim::kClientGroup, "std-scan-session-open", sim::kTagByte, {0})
                    .finish();
    ASSERT_EQ(::write(oldPair[0], open.data(), open.size()), ssize_t(open.size()));
    ::close(oldPair[0]);
    // The extra loop passes give the late close report time to run; afterwards the new connection,
    // its socket and the slot must all remain, with no ConnectionLost event.
    ASSERT_TRUE(platform::runUntil([&] { return replaced; }, 5000));
    for (int i = 0; i < 5; ++i)
        platform::processEvents();

    SessionConnection* now = manager->sockets()->findConnection(kS1);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now->id(), oldId);
    EXPECT_TRUE(now->hasSocket());
    EXPECT_NE(manager->slots().find(kS1), nullptr);
    for (const auto& e : events)
        EXPECT_NE(e.first, int32_t(ProtocolEvent::ConnectionLost));

    // An error of the current connection still ends it.
    manager->window().post(kMsgConnectionError, uintptr_t(now->id()), ECONNRESET);
    ASSERT_TRUE(platform::runUntil(
        [&] { return manager->sockets()->findConnection(kS1) == nullptr; }, 5000));
    EXPECT_EQ(events.back(), std::make_pair(int32_t(ProtocolEvent::ConnectionLost), kS1));
    EXPECT_EQ(manager->slots().find(kS1), nullptr);
    ::close(newPair[0]);
}

}  // namespace
}  // namespace pellux
