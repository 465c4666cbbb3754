/*
 * Tests determineLocalAddress against a FakeNetwork that supplies an adapter list, a host-name
 * address and address and interface tables, and checks the chosen address text, the PcDeviceId and
 * the exact debug lines. The fixture sends every debug line into `lines`, so each case can assert
 * what was logged. The cases cover the adapter selection rule, the fallback that matches the
 * host-name address to an interface's MAC, unreadable tables, the empty result, truncation of long
 * physical addresses, and when the host name is looked up. Separate tests parse a temporary hosts
 * file with hostsFileAddress and run systemNetworkInfo once on the real machine.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "protocol/local_address.h"
#include "protocol/tests/fake_network.h"

namespace pellux {
namespace {

using test::FakeNetwork;

const std::vector<uint8_t> kMacA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kMacB = {0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23};

// Builds an AdapterInfo from the five fields these tests vary, moving the MAC in; every other
// field keeps its default.
AdapterInfo adapter(const char* name, bool ethernet, bool gateway, const char* ip,
                    std::vector<uint8_t> mac) {
    AdapterInfo a;
    a.description = name;
    a.ethernet = ethernet;
    a.hasDefaultGateway = gateway;
    a.firstAddress = ip;
    a.physicalAddress = std::move(mac);
    return a;
}

// The device id a MAC should give: up to eight of its bytes copied into a zeroed id. A six-byte
// MAC such as kMacA therefore ends in two zero bytes: 00 11 22 33 44 55 00 00.
PcDeviceId idOf(const std::vector<uint8_t>& mac) {
    PcDeviceId id{};
    for (size_t i = 0; i < mac.size() && i < 8; ++i)
        id[i] = mac[i];
    return id;
}

class LocalAddressTest : public ::testing::Test {
protected:
    // The capture lambda holds `this`, so TearDown must remove it before the fixture is destroyed,
    // or later logging would write into a dead vector.
    void SetUp() override {
        platform::setDebugCapture(
            [this](platform::LogCategory, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { platform::setDebugCapture(nullptr); }
    std::vector<std::string> lines;
};

// One named adapter list with the address text and MAC that selection must produce from it.
struct AdapterCase {
    const char* what;
    std::vector<AdapterInfo> adapters;
    const char* expectedText;
    std::vector<uint8_t> expectedMac;
};

TEST_F(LocalAddressTest, ChoosesFirstEthernetAdapterWithDefaultGateway) {
    const std::vector<AdapterCase> cases = {
        {"the only adapter",
         {adapter("eth0", true, true, "192.0.2.10", kMacA)},
         "192.0.2.10",
         kMacA},
        {"an adapter without gateway is skipped for a later one",
         {adapter("eth0", true, false, "10.0.0.5", kMacA),
          adapter("eth1", true, true, "192.0.2.20", kMacB)},
         "192.0.2.20",
         kMacB},
        {"a non-Ethernet adapter with a gateway is skipped",
         {adapter("wwan0", false, true, "100.64.0.2", kMacA),
          adapter("eth1", true, true, "192.0.2.30", kMacB)},
         "192.0.2.30",
         kMacB},
        {"the first of two qualifying adapters wins",
         {adapter("eth0", true, true, "192.0.2.40", kMacA),
          adapter("eth1", true, true, "192.0.2.41", kMacB)},
         "192.0.2.40",
         kMacA},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        FakeNetwork net;
        net.hostAddress = "127.0.1.1";
        net.adapterList = c.adapters;
        LocalAddress result = determineLocalAddress(net);
        EXPECT_EQ(result.text, c.expectedText);
        EXPECT_EQ(result.deviceId, idOf(c.expectedMac));
        // The adapter path logs exactly one line, holding the chosen IP and MAC, each ending in a
        // newline.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("NIC IP Addr : ") + c.expectedText + "\n"),
                  std::string::npos);
        EXPECT_NE(lines[0].find("NIC Mac Addr : " + physicalAddressText(c.expectedMac) + "\n"),
                  std::string::npos);
    }
}

// The MAC is printed as uppercase hex with no separators: kMacB, 02 AB CD EF 01 23, becomes
// 02ABCDEF0123.
TEST_F(LocalAddressTest, DebugLineNamesAdapterAndUppercaseAddress) {
    FakeNetwork net;
    net.adapterList = {adapter("eth0", true, true, "192.0.2.10", kMacB)};
    determineLocalAddress(net);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "NIC Name : eth0\nNIC IP Addr : 192.0.2.10\nNIC Mac Addr : 02ABCDEF0123\n");
}

TEST_F(LocalAddressTest, FallsBackToHostNameAddressAndItsInterface) {
    FakeNetwork net;
    net.hostAddress = "192.0.2.77";
    net.adapterList = {adapter("eth0", true, false, "192.0.2.77", kMacA)};
    net.addresses = {{0x7F000001u, 1}, {0xC000024Du, 3}};
    net.interfaces = {{1, false, {}}, {2, true, kMacA}, {3, true, kMacB}};
    LocalAddress result = determineLocalAddress(net);
    EXPECT_EQ(result.text, "192.0.2.77");
    EXPECT_EQ(result.deviceId, idOf(kMacB));
    EXPECT_EQ(lines, (std::vector<std::string>{"Fail : Find Mac Addr", "Fail : Find Mac Addr",
                                               "Success : Find Mac Addr "}));
}

// With the adapter list and the address table both unreadable, the text still comes from the host
// name and the id stays all zero. Each unreadable table logs its own line.
TEST_F(LocalAddressTest, UnreadableTablesLeaveHostNameAddressAndZeroId) {
    FakeNetwork net;
    net.hostAddress = "192.0.2.5";
    net.adapterList = std::nullopt;
    net.addresses = std::nullopt;
    LocalAddress result = determineLocalAddress(net);
    EXPECT_EQ(result.text, "192.0.2.5");
    EXPECT_EQ(result.deviceId, PcDeviceId{});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"adapter list unreadable",
                                        "Couldn't retrieve network interface information!"}));

    // Here the address table is readable but the interface table is not, which logs the MacAddr
    // variant of the message last.
    lines.clear();
    net.addresses = {{0xC0000205u, 2}};
    net.interfaces = std::nullopt;
    result = determineLocalAddress(net);
    EXPECT_EQ(result.deviceId, PcDeviceId{});
    EXPECT_EQ(lines.back(), "Couldn't retrieve network interface information! MacAddr");
}

// A FakeNetwork left at its defaults gives no address at all: empty text and a zero id.
TEST_F(LocalAddressTest, NothingFoundGivesEmptyTextAndZeroId) {
    FakeNetwork net;
    LocalAddress result = determineLocalAddress(net);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.deviceId, PcDeviceId{});
}

// A 20-byte physical address keeps only its first eight bytes in the id.
TEST_F(LocalAddressTest, LongPhysicalAddressIsCutToEightBytes) {
    FakeNetwork net;
    net.adapterList = {
        adapter("ib0", true, true, "192.0.2.9",
                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})};
    EXPECT_EQ(determineLocalAddress(net).deviceId, (PcDeviceId{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The host name's address is asked for only when no Ethernet adapter with a gateway decides.
TEST_F(LocalAddressTest, HostNameAddressIsLookedUpOnlyWhenNeeded) {
    // hostLookups counts how often the host name's address is asked for. It stays 0 while a
    // gatewayed Ethernet adapter decides, and rises once the gateway is removed.
    FakeNetwork net;
    net.hostAddress = "192.0.2.77";
    net.adapterList = {adapter("eth0", true, true, "192.0.2.10", kMacA)};
    EXPECT_EQ(determineLocalAddress(net).text, "192.0.2.10");
    EXPECT_EQ(net.hostLookups, 0);
    net.adapterList = {adapter("eth0", true, false, "192.0.2.10", kMacA)};
    EXPECT_EQ(determineLocalAddress(net).text, "192.0.2.77");
    EXPECT_EQ(net.hostLookups, 1);
}

TEST(HostsFileAddress, FindsTheFirstIpv4LineNamingTheHost) {
    const std::string path = ::testing::TempDir() + "pellux-hosts";
    {
        std::ofstream out(path);
        out << "# comment naming scanpc 192.0.2.1\n"
               "127.0.0.1\tlocalhost\n"
               "::1 scanpc ip6-localhost\n"
               "not-an-address scanpc\n"
               "192.0.2.33 other # scanpc in a comment\n"
               "  192.0.2.44   alias   ScanPC.example ScanPC\n"
               "192.0.2.55 scanpc\n";
    }
    struct Case {
        std::string host, expected;
    } cases[] = {{"scanpc", "192.0.2.44"},
                 {"SCANPC.example", "192.0.2.44"},
                 {"localhost", "127.0.0.1"},
                 {"other", "192.0.2.33"},
                 {"absent", ""},
                 {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(hostsFileAddress(path, c.host), c.expected) << c.host;
    // A missing file gives an empty result rather than an error.
    EXPECT_EQ(hostsFileAddress(path + "-missing", "scanpc"), "");
    std::remove(path.c_str());
}

// Only the form of the result is checked, because the real machine's adapters are unknown: either
// nothing, or four dot-separated unsigned numbers.
TEST(SystemNetworkInfo, ReadsTheRunningSystemWithoutFailing) {
    // Whatever this machine has, the answer is a dotted address or nothing.
    LocalAddress result = determineLocalAddress(systemNetworkInfo());
    if (!result.text.empty()) {
        unsigned a, b, c, d;
        EXPECT_EQ(std::sscanf(result.text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4)
            << result.text;
    }
}

}  // namespace
}  // namespace pellux
