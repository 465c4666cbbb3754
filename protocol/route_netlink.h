#pragma once

// The kernel's routing tables over a netlink socket: links, IPv4 addresses and IPv4 routes.
// The local address is determined before every request, so the socket stays open between
// dumps instead of being created and bound for each of them as getifaddrs does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct nlmsghdr;

namespace pellux {

class RouteNetlink {
public:
    RouteNetlink() = default;
    RouteNetlink(const RouteNetlink&) = delete;
    RouteNetlink& operator=(const RouteNetlink&) = delete;
    ~RouteNetlink();

    // Sends one dump request (RTM_GETLINK, RTM_GETADDR or RTM_GETROUTE for `family`) and calls
    // `each` for every message of the answer. False, with the reason in *error, when the
    // socket or the dump fails; the socket is then opened anew for the next dump.
    bool dump(uint16_t type, uint8_t family, const std::function<void(const nlmsghdr&)>& each,
              std::string* error);

private:
    bool open(std::string* error);
    void close();

    int m_fd = -1;
    uint32_t m_portId = 0;
    uint32_t m_sequence = 0;
    std::vector<uint8_t> m_buffer;
};

// A socket subscribed to the kernel's link, IPv4 address and IPv4 route notifications. It is
// never read blocking: drain() takes what is waiting and reports whether anything was.
class RouteWatch {
public:
    RouteWatch();
    RouteWatch(const RouteWatch&) = delete;
    RouteWatch& operator=(const RouteWatch&) = delete;
    ~RouteWatch();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // True when one or more notifications were waiting (all are read), or when some were lost
    // because the socket's queue overflowed.
    bool drain();

private:
    int m_fd = -1;
};

// The attributes that follow a message's fixed header of `headerSize` bytes, in order.
void forEachAttribute(
    const nlmsghdr& message, size_t headerSize,
    const std::function<void(uint16_t type, const uint8_t* data, size_t size)>& each);

}  // namespace pellux
