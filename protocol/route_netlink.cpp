#include "route_netlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellux {

namespace {

constexpr size_t kBufferSize = 64 * 1024;  // larger than any one datagram of a dump
constexpr size_t kAlign = NLMSG_ALIGNTO;

size_t aligned(size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

std::string reason(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

}  // namespace

RouteNetlink::~RouteNetlink() {
    close();
}

void RouteNetlink::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RouteNetlink::open(std::string* error) {
    if (m_fd >= 0)
        return true;
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        if (error)
            *error = reason("netlink socket", errno);
        return false;
    }
    // The kernel answers a dump at once; a bound wait keeps a broken answer from hanging the
    // component's only thread.
    timeval wait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (error)
            *error = reason("netlink bind", errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_portId = local.nl_pid;
    m_buffer.resize(kBufferSize);
    return true;
}

bool RouteNetlink::dump(uint16_t type, uint8_t family,
                        const std::function<void(const nlmsghdr&)>& each, std::string* error) {
    if (!open(error))
        return false;
    // Each request carries its own fixed header, all starting with the family byte.
    size_t bodySize = sizeof(rtgenmsg);
    if (type == RTM_GETLINK)
        bodySize = sizeof(ifinfomsg);
    else if (type == RTM_GETADDR)
        bodySize = sizeof(ifaddrmsg);
    else if (type == RTM_GETROUTE)
        bodySize = sizeof(rtmsg);
    struct {
        nlmsghdr header;
        uint8_t body[sizeof(ifinfomsg)];
    } request{};
    static_assert(sizeof(ifinfomsg) >= sizeof(rtmsg) && sizeof(ifinfomsg) >= sizeof(ifaddrmsg));
    request.header.nlmsg_len = NLMSG_LENGTH(bodySize);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++m_sequence;
    request.body[0] = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        if (error)
            *error = reason("netlink request", errno);
        close();
        return false;
    }
    for (;;) {
        ssize_t n = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = reason("netlink answer", n < 0 ? errno : EPROTO);
            close();  // what is left of this dump must not be read as the next one
            return false;
        }
        size_t at = 0;
        const size_t end = size_t(n);
        while (end - at >= sizeof(nlmsghdr)) {
            nlmsghdr header;
            std::memcpy(&header, m_buffer.data() + at, sizeof header);
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > end - at)
                break;  // a cut message ends this datagram
            const auto* message = reinterpret_cast<const nlmsghdr*>(m_buffer.data() + at);
            at += aligned(header.nlmsg_len);
            if (header.nlmsg_seq != m_sequence || header.nlmsg_pid != m_portId)
                continue;  // not an answer to this request
            if (header.nlmsg_type == NLMSG_DONE)
                return true;
            if (header.nlmsg_type == NLMSG_ERROR) {
                int code = EPROTO;
                if (header.nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    nlmsgerr e;
                    std::memcpy(&e, NLMSG_DATA(message), sizeof e);
                    code = e.error < 0 ? -e.error : EPROTO;
                }
                if (error)
                    *error = reason("netlink dump", code);
                close();
                return false;
            }
            each(*message);
        }
    }
}

RouteWatch::RouteWatch() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

RouteWatch::~RouteWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RouteWatch::drain() {
    if (m_fd < 0)
        return true;
    // Only the arrival matters, not the content: every change leads to the same full reading
    // of the tables, so a burst of notifications costs one.
    char scratch[4096];
    bool any = false;
    // Bounded, so that an interface flapping without pause cannot hold the thread here; what
    // is left makes the descriptor readable again.
    for (int reads = 0; reads < 4096; ++reads) {
        ssize_t n = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC);
        if (n >= 0) {
            any = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOBUFS) {  // notifications were dropped: something changed
            any = true;
            continue;
        }
        return any;  // EAGAIN: nothing more waiting
    }
    return true;
}

void forEachAttribute(const nlmsghdr& message, size_t headerSize,
                      const std::function<void(uint16_t, const uint8_t*, size_t)>& each) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&message);
    size_t at = NLMSG_HDRLEN + aligned(headerSize);
    const size_t end = message.nlmsg_len;
    while (at + sizeof(rtattr) <= end) {
        rtattr attribute;
        std::memcpy(&attribute, bytes + at, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > end - at)
            return;
        each(attribute.rta_type, bytes + at + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        at += aligned(attribute.rta_len);
    }
}

}  // namespace pellux
