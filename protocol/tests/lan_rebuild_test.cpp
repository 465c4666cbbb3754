#include <net/if.h>

#include <cstring>

#include "protocol/local_address.h"
#include "protocol/tests/lan_fixture.h"

namespace pellux {
namespace {

using test::LanFixture;
using test::runCommand;
using test::scannerAddress;
using test::SimProcess;

class LanRebuild : public LanFixture {};

const AdapterInfo* findAdapter(const std::vector<AdapterInfo>& list, const std::string& name) {
    for (const AdapterInfo& a : list)
        if (a.description == name)
            return &a;
    return nullptr;
}

// The system tables as the test LAN sets them up: eth0 an Ethernet link with the default
// route, lo neither; the physical address as sysfs reports it. Runs before the address moves.
TEST_F(LanRebuild, SystemTablesDescribeTheTestLan) {
    NetworkInfo& net = systemNetworkInfo();
    auto adapters = net.adapters(nullptr);
    ASSERT_TRUE(adapters.has_value());
    const AdapterInfo* eth = findAdapter(*adapters, "eth0");
    const AdapterInfo* lo = findAdapter(*adapters, "lo");
    ASSERT_TRUE(eth && lo);
    EXPECT_TRUE(eth->ethernet);
    EXPECT_TRUE(eth->hasDefaultGateway);
    EXPECT_EQ(eth->firstAddress, "192.0.2.10");
    EXPECT_STRCASEEQ((physicalAddressText(eth->physicalAddress) + "0000").c_str(),
                     pcPhysicalAddressHex().c_str());
    EXPECT_FALSE(lo->ethernet);
    EXPECT_FALSE(lo->hasDefaultGateway);
    EXPECT_EQ(lo->firstAddress, "127.0.0.1");

    auto interfaces = net.interfaceTable();
    ASSERT_TRUE(interfaces.has_value());
    const unsigned ethIndex = if_nametoindex("eth0");
    bool found = false;
    for (const InterfaceRow& row : *interfaces) {
        if (row.index != ethIndex)
            continue;
        found = true;
        EXPECT_TRUE(row.ethernet);
        EXPECT_EQ(row.physicalAddress, eth->physicalAddress);
    }
    EXPECT_TRUE(found);

    // Without the default route no adapter qualifies any more.
    ASSERT_EQ(runCommand({"ip", "route", "del", "default"}), 0);
    adapters = net.adapters(nullptr);
    ASSERT_EQ(runCommand({"ip", "route", "add", "default", "via", "192.0.2.1"}), 0);
    ASSERT_TRUE(adapters.has_value());
    ASSERT_TRUE(findAdapter(*adapters, "eth0"));
    EXPECT_FALSE(findAdapter(*adapters, "eth0")->hasDefaultGateway);
}

// The default route goes and comes back between requests: the first request after each
// change sees it, falls back to the host name's address and returns to eth0.
TEST_F(LanRebuild, DefaultRouteChangeBetweenTwoRequests) {
    SimProcess s1(1);
    ASSERT_TRUE(s1.started());
    RegistrationRecord r{};
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    ASSERT_TRUE(waitForEvents(2, 1));
    ASSERT_EQ(manager().slots().used(), 1);
    NetworkInfo& net = systemNetworkInfo();
    const std::string fallback = hostsFileAddress("/etc/hosts", net.hostName());

    ASSERT_EQ(runCommand({"ip", "route", "del", "default"}), 0);
    request(ProtocolRequest::PopDiscovery, 0);
    EXPECT_EQ(manager().localAddressText(), fallback);
    EXPECT_EQ(manager().slots().used(), 0);

    ASSERT_EQ(runCommand({"ip", "route", "add", "default", "via", "192.0.2.1"}), 0);
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    EXPECT_EQ(manager().localAddressText(), "192.0.2.10");
    EXPECT_EQ(SimProcess::field(s1.waitFor("subscribe from 192.0.2.10"), "ip"), "192.0.2.10");
    ASSERT_TRUE(waitForEvents(2, 2));
    EXPECT_EQ(manager().slots().used(), 1);
}

TEST_F(LanRebuild, UnfetchedRepliesSurviveANewLocalAddress) {
    SimProcess s1(1);
    ASSERT_TRUE(s1.started());
    RegistrationRecord r{};
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    ASSERT_TRUE(waitForEvents(2, 1));
    DiscoveryRecord filter{};
    request(ProtocolRequest::SendDiscovery, 0, &filter);
    request(ProtocolRequest::SendFindDevice, 0);
    ASSERT_TRUE(waitForEvents(1, 1) && waitForEvents(6, 1));

    // The PC moves to another address of the same LAN.
    ASSERT_EQ(runCommand({"ip", "addr", "del", "192.0.2.10/24", "dev", "eth0"}), 0);
    ASSERT_EQ(runCommand({"ip", "addr", "add", "192.0.2.20/24", "dev", "eth0"}), 0);
    ASSERT_EQ(runCommand({"ip", "route", "add", "default", "via", "192.0.2.1"}), 0);

    size_t eventsBefore = events.size();
    DiscoveryRecord d{};
    int32_t count = 9;
    request(ProtocolRequest::PopDiscovery, 0, &d, &count);
    EXPECT_EQ(manager().localAddressText(), "192.0.2.20");
    EXPECT_EQ(events.size(), eventsBefore);  // sessions go without an event
    EXPECT_EQ(count, 0);
    EXPECT_EQ(d.address, scannerAddress(1));
    DeviceIdRecord id{};
    request(ProtocolRequest::PopDeviceId, 0, &id, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(manager().slots().used(), 0);

    // The rebuilt sockets work on the new address.
    request(ProtocolRequest::SendSubscribe, scannerAddress(1), &r);
    EXPECT_EQ(SimProcess::field(s1.waitFor("subscribe from 192.0.2.20"), "ip"), "192.0.2.20");
    ASSERT_TRUE(waitForEvents(2, 2));
    s1.command("trap status 0 0 0 1 0");
    ASSERT_TRUE(waitForEvents(7, 1));
}

}  // namespace
}  // namespace pellux
