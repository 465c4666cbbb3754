#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/route_netlink.h"

namespace pellux {
namespace {

// A message of the given attributes after an ifinfomsg; each attribute's length field may be
// overridden to model a damaged answer.
struct Attr {
    uint16_t type;
    std::vector<uint8_t> data;
    int lengthOverride = -1;
};

std::vector<uint8_t> message(const std::vector<Attr>& attrs) {
    std::vector<uint8_t> bytes(NLMSG_LENGTH(sizeof(ifinfomsg)), 0);
    for (const Attr& a : attrs) {
        rtattr header{};
        header.rta_len =
            uint16_t(a.lengthOverride >= 0 ? a.lengthOverride : RTA_LENGTH(a.data.size()));
        header.rta_type = a.type;
        const size_t at = bytes.size();
        bytes.resize(at + RTA_SPACE(a.data.size()), 0);
        std::memcpy(bytes.data() + at, &header, sizeof header);
        std::memcpy(bytes.data() + at + RTA_LENGTH(0), a.data.data(), a.data.size());
    }
    nlmsghdr header{};
    header.nlmsg_len = uint32_t(bytes.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

std::vector<std::pair<uint16_t, size_t>> walk(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<uint16_t, size_t>> seen;
    // Attributes are read from the message's own bytes.
    forEachAttribute(*reinterpret_cast<const nlmsghdr*>(bytes.data()), sizeof(ifinfomsg),
                     [&](uint16_t type, const uint8_t*, size_t size) {
                         seen.push_back({type, size});
                     });
    return seen;
}

TEST(RouteNetlinkAttributes, WellFormedAndDamagedLists) {
    using Seen = std::vector<std::pair<uint16_t, size_t>>;
    // Padding between attributes is skipped; a name of 5 bytes takes 8.
    EXPECT_EQ(
        walk(message({{IFLA_IFNAME, {'e', 't', 'h', '0', 0}}, {IFLA_ADDRESS, {1, 2, 3, 4, 5, 6}}})),
        (Seen{{IFLA_IFNAME, 5}, {IFLA_ADDRESS, 6}}));
    // A length running past the message, or shorter than a header, ends the walk there.
    EXPECT_EQ(walk(message({{IFLA_IFNAME, {'a', 0}}, {IFLA_ADDRESS, {1, 2}, 200}})),
              (Seen{{IFLA_IFNAME, 2}}));
    EXPECT_EQ(walk(message({{IFLA_ADDRESS, {1, 2}, 2}, {IFLA_IFNAME, {'a', 0}}})), Seen{});
    EXPECT_EQ(walk(message({})), Seen{});
}

TEST(RouteNetlink, DumpsTheLinksOfThisMachine) {
    // Reading the kernel's tables sends nothing onto a network; every machine has a loopback.
    RouteNetlink netlink;
    for (int round = 0; round < 2; ++round) {  // the socket is kept for the next dump
        bool loopback = false;
        std::string error;
        ASSERT_TRUE(netlink.dump(
            RTM_GETLINK, AF_UNSPEC,
            [&](const nlmsghdr& m) {
                ifinfomsg info;
                std::memcpy(&info, NLMSG_DATA(&m), sizeof info);
                loopback = loopback || (info.ifi_flags & 0x8) != 0;  // IFF_LOOPBACK
            },
            &error))
            << error;
        EXPECT_TRUE(loopback);
    }
}

}  // namespace
}  // namespace pellux
