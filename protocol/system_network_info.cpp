// The Linux tables behind NetworkInfo: getifaddrs for adapters and addresses, sysfs for the
// link type and physical address, /proc/net/route for default gateways.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "local_address.h"

namespace pellux {

namespace {

constexpr int kArpHardwareEther = 1;  // /sys/class/net/IF/type of an Ethernet link
constexpr unsigned kRouteUp = 0x0001;

std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isEthernet(const std::string& name) {
    return readLine("/sys/class/net/" + name + "/type") == std::to_string(kArpHardwareEther);
}

std::vector<uint8_t> physicalAddress(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::istringstream in(readLine("/sys/class/net/" + name + "/address"));
    std::string part;
    while (std::getline(in, part, ':') && bytes.size() < 32) {
        char* end = nullptr;
        unsigned long value = std::strtoul(part.c_str(), &end, 16);
        if (part.empty() || end == part.c_str() || *end != 0 || value > 0xFF)
            return {};
        bytes.push_back(uint8_t(value));
    }
    return bytes;
}

// Interfaces that the kernel routes the default route through.
std::set<std::string> defaultRouteInterfaces() {
    std::set<std::string> names;
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, mask;
        unsigned flags = 0;
        int refs = 0, use = 0, metric = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags >> std::dec >> refs >>
              use >> metric >> mask))
            continue;
        if (destination == "00000000" && mask == "00000000" && (flags & kRouteUp))
            names.insert(iface);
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
        std::set<std::string> gateways = defaultRouteInterfaces();
        std::vector<AdapterInfo> result;
        std::vector<std::string> names;
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_name == nullptr)
                continue;
            std::string name = a->ifa_name;
            size_t i = 0;
            while (i < names.size() && names[i] != name)
                ++i;
            if (i == names.size()) {
                names.push_back(name);
                AdapterInfo info;
                info.description = name;
                info.ethernet = !(a->ifa_flags & IFF_LOOPBACK) && isEthernet(name);
                info.hasDefaultGateway = gateways.count(name) != 0;
                info.physicalAddress = physicalAddress(name);
                result.push_back(info);
            }
            if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
                result[i].firstAddress.empty()) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                          sizeof text);
                result[i].firstAddress = text;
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
        struct if_nameindex* list = if_nameindex();
        if (list == nullptr)
            return std::nullopt;
        std::vector<InterfaceRow> rows;
        for (struct if_nameindex* i = list; i->if_index != 0 && i->if_name != nullptr; ++i) {
            InterfaceRow row;
            row.index = i->if_index;
            row.ethernet = isEthernet(i->if_name);
            row.physicalAddress = physicalAddress(i->if_name);
            rows.push_back(row);
        }
        if_freenameindex(list);
        return rows;
    }
};

}  // namespace

NetworkInfo& systemNetworkInfo() {
    static SystemNetworkInfo info;
    return info;
}

}  // namespace pellux
