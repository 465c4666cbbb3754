/*
 * Runs the real component against simulated scanner processes on the test LAN and checks each
 * datagram exchange end to end. A test sends a request through the fixture, then waits on the
 * simulator's log lines and on the events the component announces. Pop requests then fetch the
 * record kept for a scanner and set count to the records still queued. Covered are broadcast and
 * directed discovery, PIN encodings in subscribe, unsubscribe, polls, every trap kind, broadcast
 * traps and malformed or flooding datagrams.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "protocol/tests/lan_fixture.h"
#include "protocol/tests/scanner_messages.h"

namespace pellux {
namespace {

using test::LanFixture;
using test::scannerAddress;
using test::SimProcess;

// The MD5 digest text of a PIN's four-digit form, from md5sum (a tool we did not write).
std::string md5sumOf(const std::string& text) {
    // The text goes in as printf's argument with a bare %s format, so no newline enters the
    // digest.
    std::string command = "printf '%s' " + text + " | md5sum";
    FILE* p = popen(command.c_str(), "r");
    char out[64] = {};
    if (p) {
        // If popen failed or nothing was read, out stays empty and an empty string is returned.
        if (fgets(out, sizeof out, p) == nullptr)
            out[0] = 0;
        pclose(p);
    }
    // md5sum prints 32 hex digits, then the input name; only the digits are kept.
    return std::string(out).substr(0, 32);
}

class LanDatagrams : public LanFixture {};

// A zero address sends the discovery to the broadcast address, and a zeroed filter restricts
// nothing, so all three simulators answer.
TEST_F(LanDatagrams, BroadcastDiscoveryIsAnsweredByEveryScanner) {
    SimProcess s1(1, {"--model", "Sim One"}), s2(2, {"--model", "Sim Two"}),
        s3(3, {"--model", "Sim Three"});
    ASSERT_TRUE(s1.started() && s2.started() && s3.started());
    DiscoveryRecord filter{};
    request(ProtocolRequest::SendDiscovery, 0, &filter);
    ASSERT_TRUE(waitForEvents(1, 3));
    // The simulators saw the 70-byte request for every scanner.
    EXPECT_EQ(SimProcess::field(s1.waitFor("discovery from 192.0.2.10"), "size"), "70");

    // Each event pairs an id with the sender's address, so the set shows that all three scanners
    // replied, with no duplicates.
    std::set<uint32_t> senders;
    for (const auto& e : events)
        senders.insert(e.second);
    EXPECT_EQ(senders,
              (std::set<uint32_t>{scannerAddress(1), scannerAddress(2), scannerAddress(3)}));
    // Records come out in arrival order, each carrying its scanner's own address and model.
    for (int i = 0; i < 3; ++i) {
        DiscoveryRecord d{};
        int32_t count = 99;
        // Count reports the records left after this pop: 2, then 1, then 0.
        request(ProtocolRequest::PopDiscovery, 0, &d, &count);
        EXPECT_EQ(count, 2 - i);
        EXPECT_EQ(d.address, events[size_t(i)].second);
        // Simulator k sits at scannerAddress(k), so the offset from scannerAddress(0) picks the
        // model name that simulator was started with.
        int n = int(d.address - scannerAddress(0));
        const char* models[] = {"", "Sim One", "Sim Two", "Sim Three"};
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 3);
        EXPECT_STREQ(d.modelName, models[n]);
        // Every simulator reports the same compositions and exception flags, so the values are the
        // same for all three records.
        EXPECT_EQ(d.compositions, 0x4Bu);
        EXPECT_EQ(d.exceptionFlags, 0x80u);
    }
}

TEST_F(LanDatagrams, DirectedDiscoveryReachesOneScanner) {
    SimProcess s1(1), s2(2), s3(3);
    ASSERT_TRUE(s1.started() && s2.started() && s3.started());
    DiscoveryRecord filter{};
    filter.address = scannerAddress(2);
    // A nonzero address sends the discovery only to that scanner.
    request(ProtocolRequest::SendDiscovery, scannerAddress(2), &filter);
    ASSERT_TRUE(waitForEvents(1, 1));
    EXPECT_EQ(events[0], std::make_pair(int32_t(1), scannerAddress(2)));
    // Polls sent after it come back from the other two; had they heard the discovery, their
    // replies would have come first.
    request(ProtocolRequest::SendGetStatus, scannerAddress(1));
    request(ProtocolRequest::SendGetStatus, scannerAddress(3));
    ASSERT_TRUE(waitForEvents(5, 2));
    // Both status replies have arrived and the discovery was still answered once, so scanners 1
    // and 3 sent nothing back to it.
    EXPECT_EQ(countOf(1), 1u);
    // rfind at position 0 tests whether a log line starts with "discovery"; neither other
    // simulator may have logged one.
    for (SimProcess* s : {&s1, &s3})
        for (const auto& l : s->lines())
            EXPECT_EQ(l.rfind("discovery", 0), std::string::npos) << l;
}

TEST_F(LanDatagrams, SubscribeCarriesThePinInTheFormOfItsMode) {
    SimProcess s1(1);
    ASSERT_TRUE(s1.started());
    struct Case {
        uint32_t pin;
        uint32_t mode;
        std::string tag, value;
    };
    // Mode 1 sends tag 0b and the MD5 digest of the zero-padded four-digit PIN (7 becomes "0007").
    // Modes 0 and 2 send tag 06 and the plain decimal PIN (7 stays "7").
    const Case cases[] = {
        {1234, 1, "0b", md5sumOf("1234")},
        {7, 1, "0b", md5sumOf("0007")},
        {1234, 0, "06", "1234"},
        {7, 2, "06", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RegistrationRecord r{};
        std::strcpy(r.userId, "SCAN0001");
        r.pin = c.pin;
        r.pinMode = c.mode;
        // Any address placed in the record is replaced by the PC's own before sending, as the next
        // check shows.
        r.address = 0x01020304;
        size_t before = countOf(2);
        request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
        EXPECT_EQ(r.address, test::kPcAddress);
        std::string line = s1.waitFor("subscribe from 192.0.2.10");
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(SimProcess::field(line, "user"), "SCAN0001");
        EXPECT_EQ(SimProcess::field(line, "pin-tag"), c.tag);
        EXPECT_EQ(SimProcess::field(line, "pin"), c.value);
        EXPECT_EQ(SimProcess::field(line, "ip-tag"), "0a");
        EXPECT_EQ(SimProcess::field(line, "ip"), "192.0.2.10");
        // The uid field is the PC's hardware address with two zero bytes added.
        EXPECT_EQ(SimProcess::field(line, "uid"), pcPhysicalAddressHex());
        // Event counts add up over the whole test, so each case waits for one more subscribe event
        // than it saw before.
        ASSERT_TRUE(waitForEvents(2, before + 1));
        // Both values start at 5 so the checks prove that the pop overwrote them.
        int32_t result = 5, count = 5;
        request(ProtocolRequest::PopSubscribeResult, scannerAddress(1), &result, &count);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(LanDatagrams, UnsubscribeFreesTheSlotAfterItsEvent) {
    SimProcess s1(1);
    ASSERT_TRUE(s1.started());
    RegistrationRecord r{};
    std::strcpy(r.userId, "A1");
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    ASSERT_TRUE(waitForEvents(2, 1));
    ASSERT_NE(manager().slots().find(scannerAddress(1)), nullptr);
    bool slotDuringEvent = false;
    // The hook runs from inside the event callback, so the lookup sees the slot as it stands while
    // id 4 is announced.
    onEvent = [&](int32_t id, uint32_t ip) {
        if (id == 4)
            slotDuringEvent = manager().slots().find(ip) != nullptr;
    };
    request(ProtocolRequest::SendUnsubscribe, scannerAddress(1), &r);
    EXPECT_NE(s1.waitFor("unsubscribe from 192.0.2.10"), "");
    ASSERT_TRUE(waitForEvents(4, 1));
    EXPECT_TRUE(slotDuringEvent);
    // The slot is present during the unsubscribe event and gone once it returns, so it is removed
    // only after the callback.
    EXPECT_EQ(manager().slots().find(scannerAddress(1)), nullptr);
}

TEST_F(LanDatagrams, PollsAndFindDeviceAreAnswered) {
    // The simulator's status list, timeout and uid set what the pops below must return byte for
    // byte.
    SimProcess s1(1, {"--status", "0,1,0,0,2", "--timeout", "300", "--uid", "0011223344550000"});
    ASSERT_TRUE(s1.started());
    RegistrationRecord r{};
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    ASSERT_TRUE(waitForEvents(2, 1));
    request(ProtocolRequest::SendGetStatus, scannerAddress(1));
    request(ProtocolRequest::SendGetTimeout, scannerAddress(1));
    // Address 0 sends find-device to all scanners, and its answer is popped under address 0 as
    // well.
    request(ProtocolRequest::SendFindDevice, 0);
    // All three replies are awaited before any pop.
    ASSERT_TRUE(waitForEvents(5, 1) && waitForEvents(3, 1) && waitForEvents(6, 1));
    DeviceStatusRecord status{};
    int32_t count = 9;
    request(ProtocolRequest::PopStatus, scannerAddress(1), &status, &count);
    // The five comma-separated status values come back as five record bytes in the same order.
    EXPECT_EQ(std::memcmp(&status, "\x00\x01\x00\x00\x02", 5), 0);
    uint32_t timeout = 0;
    request(ProtocolRequest::PopTimeout, scannerAddress(1), &timeout, &count);
    EXPECT_EQ(timeout, 300u);
    DeviceIdRecord id{};
    request(ProtocolRequest::PopDeviceId, 0, &id, &count);
    // The sixteen hex digits given for the uid come back as eight bytes.
    EXPECT_EQ(std::memcmp(id.id, "\x00\x11\x22\x33\x44\x55\x00\x00", 8), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(LanDatagrams, EveryTrapIsAnnouncedWithItsRecord) {
    SimProcess s1(1, {"--pc", "192.0.2.10", "--uid", "0102030405060708"});
    ASSERT_TRUE(s1.started());

    // A status trap before the scanner has a slot: announced, nothing to pop.
    s1.command("trap status 0 0 0 1 1");
    ASSERT_TRUE(waitForEvents(7, 1));
    // Sentinel values: the pop must leave both record and count unchanged when the scanner has no
    // slot.
    DeviceStatusRecord untouched{9, 9, 9, 9, 9};
    int32_t count = 42;
    request(ProtocolRequest::PopStatus, scannerAddress(1), &untouched, &count);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(std::memcmp(&untouched, "\x09\x09\x09\x09\x09", 5), 0);

    RegistrationRecord r{};
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    ASSERT_TRUE(waitForEvents(2, 1));

    struct Case {
        const char* command;
        int32_t event;
        ProtocolRequest pop;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> uid = {1, 2, 3, 4, 5, 6, 7, 8};
    // The location arrives as UTF-16 little-endian text after an FF FE byte-order mark,
    // zero-filled to 52 bytes.
    std::vector<uint8_t> location = {0xFF, 0xFE, 'H', 0, 'a', 0, 'l', 0, 'l', 0};
    location.resize(52);
    std::vector<uint8_t> firmware = {'3', '.', '1', '4'};
    // Firmware text is zero-filled to 20 bytes.
    firmware.resize(20);
    // Timeout comes back as four bytes, low byte first. The address, startup and connect traps all
    // yield the scanner's uid through PopDeviceId.
    const std::vector<Case> cases = {
        // Pellux busy and pause set; the unknown last attribute ends the walk harmlessly.
        {"trap status 1 0 1 0 0 std-scan-statustrap-unknown",
         7,
         ProtocolRequest::PopStatus,
         {1, 0, 1, 0, 0}},
        {"trap timeout 45", 15, ProtocolRequest::PopTimeout, {45, 0, 0, 0}},
        {"trap location Hall", 8, ProtocolRequest::PopLocation, location},
        {"trap firmware 3.14", 10, ProtocolRequest::PopFirmwareVersion, firmware},
        {"trap address", 9, ProtocolRequest::PopDeviceId, uid},
        {"trap startup", 24, ProtocolRequest::PopDeviceId, uid},
        {"trap connect", 11, ProtocolRequest::PopDeviceId, uid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        size_t before = countOf(c.event);
        s1.command(c.command);
        ASSERT_TRUE(waitForEvents(c.event, before + 1));
        EXPECT_EQ(events.back(), std::make_pair(c.event, scannerAddress(1)));
        // Filling with 0xCC makes any byte the pop fails to write show up in the comparison.
        std::vector<uint8_t> out(c.expected.size(), 0xCC);
        count = 99;
        request(c.pop, scannerAddress(1), out.data(), &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(out, c.expected);
    }
}

// A scanner may broadcast its traps; the trap socket hears them on the PC's interface, and
// only there, while replies still come back to the request socket.
TEST_F(LanDatagrams, BroadcastTrapsAreHeardOnThePcInterfaceOnly) {
    SimProcess s1(1, {"--pc", "192.0.2.10", "--uid", "0102030405060708"});
    ASSERT_TRUE(s1.started());
    const std::vector<uint8_t> uid = {1, 2, 3, 4, 5, 6, 7, 8};
    int32_t event = 11;
    // Both the subnet broadcast and the all-ones broadcast must be heard.
    for (const char* to : {"192.0.2.255", "255.255.255.255"}) {
        SCOPED_TRACE(to);
        size_t before = countOf(event);
        s1.command(std::string("trap-to ") + to + " connect");
        ASSERT_NE(s1.waitFor("sent trap connect to"), "");
        ASSERT_TRUE(waitForEvents(event, before + 1));
        EXPECT_EQ(events.back(), std::make_pair(event, scannerAddress(1)));
        std::vector<uint8_t> out(8, 0);
        int32_t count = 99;
        // PopDeviceId with address 0 returns the uid carried by the latest trap.
        request(ProtocolRequest::PopDeviceId, 0, out.data(), &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(out, uid);
    }

    // The same trap arriving on another interface (loopback here) is not the scanners'.
    auto trap =
        test::deviceMessage(sim::kTrap, "std-scan-request-tcp-connection", sim::kTagOctets, uid);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in lo{};
    lo.sin_family = AF_INET;
    // Sent to the loopback interface on port 51125, where the trap socket listens.
    lo.sin_port = htons(51125);
    lo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(
        ::sendto(fd, trap.data(), trap.size(), 0, reinterpret_cast<sockaddr*>(&lo), sizeof lo),
        ssize_t(trap.size()));
    ::close(fd);
    // A unicast trap sent after it arrives; had the loopback one been taken, it would have
    // been announced first.
    size_t before = countOf(event);
    s1.command("trap connect");
    ASSERT_TRUE(waitForEvents(event, before + 1));
    // Exactly one more event means the loopback trap was never announced.
    EXPECT_EQ(countOf(event), before + 1);
    EXPECT_EQ(events.back(), std::make_pair(event, scannerAddress(1)));

    // Replies to the request socket are unchanged.
    request(ProtocolRequest::SendGetStatus, scannerAddress(1));
    ASSERT_TRUE(waitForEvents(5, 1));
    // The request socket keeps interface index 0, and the replies still reach it.
    EXPECT_EQ(manager().sockets()->requestSocket()->interfaceIndex(), 0);
}

TEST_F(LanDatagrams, BadDatagramsAreDroppedAndTheComponentKeepsAnswering) {
    SimProcess s1(1, {"--pc", "192.0.2.10"});
    ASSERT_TRUE(s1.started());
    // A valid startup trap, then the same with its length off by one each way and with a
    // wrong second header byte.
    const std::string body =
        "2500187374642d7363616e2d73746172747570747261702d756964"  // std-scan-startuptrap-uid
        "0b00080102030405060708";
    // Header bytes 0–3 are fixed, and 00000026 announces 38 body bytes. The body has 76 hex
    // digits, which is 38 bytes, so this datagram is valid.
    const std::string good = "0301040200000026" + body;
    s1.command("raw " + good);
    ASSERT_TRUE(waitForEvents(24, 1));
    // Announcing 39, then 37, then a wrong byte 1 each break a rule of the header check, so none
    // of these three may raise event 24.
    s1.command("raw 0301040200000027" + body);
    s1.command("raw 0301040200000025" + body);
    s1.command("raw 0302040200000026" + body);
    // Large bursts of junk and of traffic use long waits so the simulator can finish sending
    // before the test goes on.
    s1.command("garbage 2000");
    EXPECT_NE(s1.waitFor("sent garbage", 30000), "");
    s1.command("flood 3000");
    EXPECT_NE(s1.waitFor("sent flood", 30000), "");
    // Still answering: one more startup trap and a discovery.
    s1.command("raw " + good);
    // The second valid startup trap must get through after the junk. The longer timeout allows for
    // the backlog.
    ASSERT_TRUE(waitForEvents(24, 2, 20000));
    EXPECT_EQ(countOf(24), 2u);
    DiscoveryRecord filter{};
    request(ProtocolRequest::SendDiscovery, scannerAddress(1), &filter);
    ASSERT_TRUE(waitForEvents(1, 1));
    // Nothing but the flood's status traps and the two startup traps was announced.
    for (const auto& e : events)
        EXPECT_TRUE(e.first == 7 || e.first == 24 || e.first == 1) << e.first;
}

}  // namespace
}  // namespace pellux
