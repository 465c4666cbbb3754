#include "route_netlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"

namespace pellux {

namespace {

constexpr size_t kBufferSize = 64 * 1024;  // larger than any one datagram of a dump
// The kernel answers a dump at once; a bound wait keeps a broken answer from hanging the
// component's only thread.
constexpr int kAnswerWaitMs = 1000;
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
    platform::closeSocket(m_fd);
}

bool RouteNetlink::open(std::string* error) {
    if (m_fd >= 0)
        return true;
    const auto opened =
        platform::openSocket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE, platform::SocketMode::Blocking);
    int fd = opened.value;
    auto fail = [error, &fd](const char* what, int code) {
        platform::closeSocket(fd);
        if (error)
            *error = reason(what, code);
        return false;
    };
    if (!opened)
        return fail("netlink socket", opened.error);
    if (const auto waits = platform::setReceiveTimeout(fd, kAnswerWaitMs); !waits)
        return fail("netlink receive timeout", waits.error);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (const auto bound = platform::bindAddress(fd, local); !bound)
        return fail("netlink bind", bound.error);
    // The kernel chose the port id; its answers to this socket carry it.
    const auto named = platform::localAddress<sockaddr_nl>(fd);
    if (!named)
        return fail("netlink bind", named.error);
    m_fd = fd;
    m_portId = named.value.nl_pid;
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
    const auto sent = platform::sendTo(
        m_fd, std::span(reinterpret_cast<const uint8_t*>(&request), request.header.nlmsg_len),
        kernel);
    if (!sent) {
        if (error)
            *error = reason("netlink request", sent.error);
        close();
        return false;
    }
    for (;;) {
        const auto received = platform::receive(m_fd, m_buffer, 0);
        if (!received || received.value == 0) {
            if (error)
                *error = reason("netlink answer", received ? EPROTO : received.error);
            close();  // what is left of this dump must not be read as the next one
            return false;
        }
        size_t at = 0;
        const size_t end = received.value;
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
    // Without a socket the watch has no descriptor, and drain() reports a change whenever asked.
    const auto opened = platform::openSocket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE,
                                             platform::SocketMode::NonBlocking);
    if (!opened)
        return;
    int fd = opened.value;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (!platform::bindAddress(fd, local)) {
        platform::closeSocket(fd);
        return;
    }
    m_fd = fd;
}

RouteWatch::~RouteWatch() {
    platform::closeSocket(m_fd);
}

bool RouteWatch::drain() {
    if (m_fd < 0)
        return true;
    // Only the arrival matters, not the content: every change leads to the same full reading
    // of the tables, so a burst of notifications costs one.
    uint8_t scratch[4096];
    bool any = false;
    // Bounded, so that an interface flapping without pause cannot hold the thread here; what
    // is left makes the descriptor readable again.
    for (int reads = 0; reads < 4096; ++reads) {
        const auto received = platform::receive(m_fd, scratch, MSG_DONTWAIT | MSG_TRUNC);
        // ENOBUFS: notifications were dropped, so something changed.
        if (received || received.error == ENOBUFS) {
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
