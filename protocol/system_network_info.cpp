// The Linux tables behind NetworkInfo: getifaddrs for adapters, link types, physical and IPv4
// addresses, /proc/net/route for default gateways. The local address is determined again
// before every request, scan data included, so this stays on a handful of system calls: the
// link entries of getifaddrs carry the hardware type and address, and the route table is read
// with one plain read.

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "local_address.h"

namespace pellux {

namespace {

constexpr unsigned kRouteUp = 0x0001;

// A link entry of getifaddrs: the adapter's hardware type and physical address.
const sockaddr_ll* linkAddress(const ifaddrs* a) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET)
        return nullptr;
    return reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
}

bool isEthernet(const ifaddrs* a, const sockaddr_ll* link) {
    return link != nullptr && link->sll_hatype == ARPHRD_ETHER && !(a->ifa_flags & IFF_LOOPBACK);
}

std::vector<uint8_t> physicalAddress(const sockaddr_ll* link) {
    if (link == nullptr)
        return {};
    const size_t n = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
    return std::vector<uint8_t>(link->sll_addr, link->sll_addr + n);
}

// Names of the interfaces that carry an up default route (destination and mask 0).
std::vector<std::string> defaultRouteInterfaces() {
    std::vector<std::string> names;
    int fd = ::open("/proc/net/route", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(chunk, size_t(n));
    }
    ::close(fd);
    std::replace(text.begin(), text.end(), '\n', '\0');  // one string per row
    // The first row holds the column titles.
    for (size_t at = text.find('\0'); at != std::string::npos && ++at < text.size();
         at = text.find('\0', at)) {
        char iface[IFNAMSIZ + 1] = {};
        char destination[16] = {}, gateway[16] = {}, mask[16] = {};
        unsigned flags = 0;
        int refs = 0, use = 0, metric = 0;
        if (std::sscanf(text.c_str() + at, "%16s %15s %15s %x %d %d %d %15s", iface, destination,
                        gateway, &flags, &refs, &use, &metric, mask) == 8 &&
            std::strcmp(destination, "00000000") == 0 && std::strcmp(mask, "00000000") == 0 &&
            (flags & kRouteUp) && std::find(names.begin(), names.end(), iface) == names.end())
            names.emplace_back(iface);
    }
    return names;
}

class SystemNetworkInfo : public NetworkInfo {
public:
    std::string hostNameAddress() override {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0)
            return {};
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* list = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr)
            return {};
        char text[INET_ADDRSTRLEN] = {};
        auto* sin = reinterpret_cast<sockaddr_in*>(list->ai_addr);
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        freeaddrinfo(list);
        return text;
    }

    std::optional<std::vector<AdapterInfo>> adapters(std::string* error) override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) {
            if (error)
                *error = std::strerror(errno);
            return std::nullopt;
        }
        const std::vector<std::string> gateways = defaultRouteInterfaces();
        std::vector<AdapterInfo> result;
        // getifaddrs lists every link first, in the kernel's order, then the addresses.
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_name == nullptr)
                continue;
            auto it = std::find_if(result.begin(), result.end(), [a](const AdapterInfo& r) {
                return r.description == a->ifa_name;
            });
            if (it == result.end()) {
                AdapterInfo info;
                info.description = a->ifa_name;
                info.hasDefaultGateway =
                    std::find(gateways.begin(), gateways.end(), info.description) != gateways.end();
                it = result.insert(result.end(), std::move(info));
            }
            if (const sockaddr_ll* link = linkAddress(a)) {
                it->ethernet = isEthernet(a, link);
                it->physicalAddress = physicalAddress(link);
            } else if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
                       it->firstAddress.empty()) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                          sizeof text);
                it->firstAddress = text;
            }
        }
        freeifaddrs(list);
        return result;
    }

    std::optional<std::vector<AddressRow>> addressTable() override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return std::nullopt;
        std::vector<AddressRow> rows;
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
                continue;
            AddressRow row;
            row.address = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
            row.interfaceIndex = if_nametoindex(a->ifa_name);
            rows.push_back(row);
        }
        freeifaddrs(list);
        return rows;
    }

    std::optional<std::vector<InterfaceRow>> interfaceTable() override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return std::nullopt;
        std::vector<InterfaceRow> rows;
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            const sockaddr_ll* link = linkAddress(a);
            if (link == nullptr)
                continue;
            InterfaceRow row;
            row.index = uint32_t(link->sll_ifindex);
            row.ethernet = isEthernet(a, link);
            row.physicalAddress = physicalAddress(link);
            rows.push_back(row);
        }
        freeifaddrs(list);
        return rows;
    }
};

}  // namespace

NetworkInfo& systemNetworkInfo() {
    static SystemNetworkInfo info;
    return info;
}

}  // namespace pellux
