// The Linux tables behind NetworkInfo, read from the kernel over netlink: the links (name,
// hardware type and address) in the kernel's order, their IPv4 addresses and the IPv4
// routes of the main table for default gateways. The host name's address comes from the
// hosts file only: a resolver that is slow or unreachable must never hold up the event
// thread, and the scanner gives up on a PC that does not answer.

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "local_address.h"
#include "route_netlink.h"

namespace pellux {

namespace {

// One RTM_NEWLINK record: the kernel interface index, name, whether it counts as Ethernet, and its
// hardware address.
struct Link {
    uint32_t index = 0;
    std::string name;
    bool ethernet = false;
    std::vector<uint8_t> physicalAddress;
};

// One IPv4 address and the index of its interface; an interface with several addresses gives
// several entries, in dump order.
struct Address {
    uint32_t index = 0;
    uint32_t address = 0;  // host order
};

// Copies the fixed struct that follows the netlink header; a message too short to hold it gives a
// zero-filled struct instead of a read past the message, so callers see index 0 or family 0.
template <class T>
T fixedHeader(const nlmsghdr& message) {
    T header{};
    if (message.nlmsg_len >= NLMSG_LENGTH(sizeof(T)))
        std::memcpy(&header, NLMSG_DATA(&message), sizeof header);
    return header;
}

// Copies at most four bytes into a zeroed value, so the bytes a short attribute lacks stay zero;
// no byte-order change happens here.
uint32_t u32(const uint8_t* data, size_t size) {
    uint32_t value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

// Forwards descriptor() and drain() to a RouteWatch it owns, which is created with the object.
class KernelChanges : public NetworkChanges {
public:
    int descriptor() const override { return m_watch.fd(); }
    bool drain() override { return m_watch.drain(); }

private:
    RouteWatch m_watch;
};

class SystemNetworkInfo : public NetworkInfo {
public:
    // An empty host name returns an empty string without opening the file.
    std::string hostNameAddress() override { return hostsFileAddress("/etc/hosts", hostName()); }

    std::string hostName() override {
        // gethostname may leave a truncated name unterminated; offering one byte less than the
        // zeroed buffer always keeps a terminator.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0)
            return {};
        return host;
    }

    std::unique_ptr<NetworkChanges> watchChanges() override {
        return std::make_unique<KernelChanges>();
    }

    std::optional<std::vector<AdapterInfo>> adapters(std::string* error) override {
        std::vector<Link> links;
        std::vector<Address> addresses;
        std::vector<uint32_t> gateways;
        // The dumps run in order, links, addresses, routes; the first failure skips the rest and
        // returns nullopt.
        if (!readLinks(links, error) || !readAddresses(addresses, error) ||
            !readDefaultRoutes(gateways, error))
            return std::nullopt;
        std::vector<AdapterInfo> result;
        result.reserve(links.size());
        // One AdapterInfo per link, in kernel order, loopback included; a link without an IPv4
        // address gets no firstAddress.
        for (const Link& link : links) {
            AdapterInfo info;
            info.description = link.name;
            info.ethernet = link.ethernet;
            info.physicalAddress = link.physicalAddress;
            // gateways holds interface indexes, so this asks whether the link is the output
            // interface of a main-table default route.
            info.hasDefaultGateway =
                std::find(gateways.begin(), gateways.end(), link.index) != gateways.end();
            auto first = std::find_if(addresses.begin(), addresses.end(),
                                      [&](const Address& a) { return a.index == link.index; });
            if (first != addresses.end())
                info.firstAddress = addressText(first->address);
            result.push_back(std::move(info));
        }
        return result;
    }

    std::optional<std::vector<AddressRow>> addressTable() override {
        std::vector<Address> addresses;
        if (!readAddresses(addresses, nullptr))
            return std::nullopt;
        std::vector<AddressRow> rows;
        for (const Address& a : addresses)
            rows.push_back(AddressRow{a.address, a.index});
        return rows;
    }

    std::optional<std::vector<InterfaceRow>> interfaceTable() override {
        std::vector<Link> links;
        if (!readLinks(links, nullptr))
            return std::nullopt;
        std::vector<InterfaceRow> rows;
        for (const Link& link : links)
            rows.push_back(InterfaceRow{link.index, link.ethernet, link.physicalAddress});
        return rows;
    }

private:
    static std::string addressText(uint32_t address) {
        // Addresses are kept in host order, so htonl restores network order for inet_ntop;
        // 0xC0A80105 prints as 192.168.1.5.
        in_addr in{htonl(address)};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in, text, sizeof text);
        return text;
    }

    bool readLinks(std::vector<Link>& links, std::string* error) {
        return m_netlink.dump(
            RTM_GETLINK, AF_UNSPEC,
            [&](const nlmsghdr& message) {
                // Records of any other type in the dump are skipped.
                if (message.nlmsg_type != RTM_NEWLINK)
                    return;
                const auto info = fixedHeader<ifinfomsg>(message);
                Link link;
                link.index = uint32_t(info.ifi_index);
                // Ethernet here means hardware type ARPHRD_ETHER without the loopback flag.
                link.ethernet = info.ifi_type == ARPHRD_ETHER && !(info.ifi_flags & IFF_LOOPBACK);
                forEachAttribute(
                    message, sizeof(ifinfomsg),
                    [&](uint16_t type, const uint8_t* data, size_t size) {
                        // The name is cut at the first NUL inside the attribute, so the kernel's
                        // terminator is not stored and a name with no terminator stops at the
                        // attribute's end.
                        if (type == IFLA_IFNAME)
                            link.name.assign(reinterpret_cast<const char*>(data),
                                             strnlen(reinterpret_cast<const char*>(data), size));
                        else if (type == IFLA_ADDRESS)
                            link.physicalAddress.assign(data, data + std::min<size_t>(size, 32));
                    });
                links.push_back(std::move(link));
            },
            error);
    }

    bool readAddresses(std::vector<Address>& addresses, std::string* error) {
        return m_netlink.dump(
            RTM_GETADDR, AF_INET,
            [&](const nlmsghdr& message) {
                if (message.nlmsg_type != RTM_NEWADDR)
                    return;
                const auto info = fixedHeader<ifaddrmsg>(message);
                // A record of another family, or one too short to decode (family 0 then), is
                // skipped.
                if (info.ifa_family != AF_INET)
                    return;
                // The interface's own address; IFA_ADDRESS is the peer's on point-to-point links.
                bool haveLocal = false, haveAny = false;
                uint32_t address = 0;
                forEachAttribute(message, sizeof(ifaddrmsg),
                                 [&](uint16_t type, const uint8_t* data, size_t size) {
                                     // An attribute under four bytes cannot hold an IPv4 address
                                     // and is ignored.
                                     if (size < 4)
                                         return;
                                     // IFA_LOCAL replaces an IFA_ADDRESS seen before it, and an
                                     // IFA_ADDRESS after it is ignored, so the local address wins
                                     // whatever the attribute order.
                                     if (type == IFA_LOCAL) {
                                         address = ntohl(u32(data, size));
                                         haveLocal = haveAny = true;
                                     } else if (type == IFA_ADDRESS && !haveLocal) {
                                         address = ntohl(u32(data, size));
                                         haveAny = true;
                                     }
                                 });
                // A record with neither attribute adds no entry.
                if (haveAny)
                    addresses.push_back(Address{info.ifa_index, address});
            },
            error);
    }

    // Interfaces that carry a default route (destination length 0) of the main table.
    bool readDefaultRoutes(std::vector<uint32_t>& interfaces, std::string* error) {
        return m_netlink.dump(
            RTM_GETROUTE, AF_INET,
            [&](const nlmsghdr& message) {
                if (message.nlmsg_type != RTM_NEWROUTE)
                    return;
                const auto route = fixedHeader<rtmsg>(message);
                if (route.rtm_family != AF_INET || route.rtm_dst_len != 0 ||
                    route.rtm_type != RTN_UNICAST)
                    return;
                // rtm_table is a single byte; RTA_TABLE, when present, carries the full table id
                // and replaces it.
                uint32_t table = route.rtm_table, oif = 0;
                forEachAttribute(
                    message, sizeof(rtmsg), [&](uint16_t type, const uint8_t* data, size_t size) {
                        if (type == RTA_TABLE && size >= 4)
                            table = u32(data, size);
                        else if (type == RTA_OIF && size >= 4)
                            oif = u32(data, size);
                        else if (type == RTA_MULTIPATH && oif == 0 && size >= sizeof(rtnexthop)) {
                            rtnexthop first;
                            std::memcpy(&first, data, sizeof first);
                            oif = uint32_t(first.rtnh_ifindex);
                        }
                    });
                // Each interface is listed once, even when it carries several default routes, such
                // as two with different metrics.
                if (table == RT_TABLE_MAIN && oif != 0 &&
                    std::find(interfaces.begin(), interfaces.end(), oif) == interfaces.end())
                    interfaces.push_back(oif);
            },
            error);
    }

    RouteNetlink m_netlink;
};

}  // namespace

// Returns the IPv4 address of the first line whose names match host ignoring case; a missing file,
// IPv6 or malformed address fields and no match all give an empty string.
std::string hostsFileAddress(const std::string& path, const std::string& host) {
    if (host.empty())
        return {};
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // find gives npos when there is no '#', and min turns that into size(), so erase then
        // removes nothing.
        line.erase(std::min(line.find('#'), line.size()));
        std::istringstream fields(line);
        std::string address, name;
        if (!(fields >> address))
            continue;
        in_addr parsed{};
        if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        while (fields >> name)
            if (strcasecmp(name.c_str(), host.c_str()) == 0)
                return inet_ntop(AF_INET, &parsed, text, sizeof text);
    }
    return {};
}

NetworkInfo& systemNetworkInfo() {
    // A function-local static, built on the first call and shared by every caller after it.
    static SystemNetworkInfo info;
    return info;
}

}  // namespace pellux
