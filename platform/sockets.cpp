/*
 * Thin wrappers over the POSIX socket calls. Each turns a return code into a SysStatus or
 * SysResult carrying errno through lastErrno, so a failure is never 0, and the receive calls
 * repeat themselves on EINTR. Options all go through setFlag and setOption. The calls that take an
 * address go through the detail functions, which the header's templates feed with any address
 * structure.
 */
#include "sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// These calls return 0 on success and -1 with errno set, so any nonzero code reads errno.
SysStatus status(int rc) {
    return rc == 0 ? SysStatus{} : lastError();
}

SysStatus setOption(int fd, int level, int name, const void* value, socklen_t size) {
    return status(::setsockopt(fd, level, name, value, size));
}

SysStatus setFlag(int fd, int level, int name) {
    const int on = 1;
    return setOption(fd, level, name, &on, sizeof on);
}

// getsockopt writes straight into result.value, and size starts at that value's size, so SO_ERROR
// reads an int and SO_PEERCRED a ucred; on failure the value stays zero-initialised.
template <typename Value>
SysResult<Value> option(int fd, int level, int name) {
    SysResult<Value> result;
    socklen_t size = sizeof result.value;
    if (::getsockopt(fd, level, name, &result.value, &size) != 0)
        result.error = lastErrno();
    return result;
}

// The interface a received datagram arrived on, or 0 when the socket did not say.
int arrivedOn(msghdr& header) {
    // Walks the control messages recvmsg filled in; the IP_PKTINFO one is there only after
    // reportArrivalInterface enabled it.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            // Copied out with memcpy because CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return info.ipi_ifindex;
        }
    }
    return 0;
}

}  // namespace

SysResult<int> openSocket(int domain, int type, int protocol, SocketMode mode) {
    // The flags are set by socket itself, so there is no moment in which an exec could inherit the
    // descriptor.
    type |= SOCK_CLOEXEC;
    if (mode == SocketMode::NonBlocking)
        type |= SOCK_NONBLOCK;
    SysResult<int> result;
    result.value = ::socket(domain, type, protocol);
    if (result.value < 0)
        result.error = lastErrno();
    return result;
}

SysStatus setNonBlocking(int fd) {
    // The current flags are read first so that the OR keeps the others set.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return lastError();
    return status(::fcntl(fd, F_SETFL, flags | O_NONBLOCK));
}

void closeSocket(int& fd) {
    if (fd < 0)
        return;
    ::close(fd);
    // Setting -1 makes a second call do nothing.
    fd = -1;
}

void shutdownAndClose(int& fd) {
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    closeSocket(fd);
}

SysStatus allowBroadcast(int fd) {
    return setFlag(fd, SOL_SOCKET, SO_BROADCAST);
}

SysStatus reportArrivalInterface(int fd) {
    return setFlag(fd, IPPROTO_IP, IP_PKTINFO);
}

SysStatus sendWithoutDelay(int fd) {
    return setFlag(fd, IPPROTO_TCP, TCP_NODELAY);
}

SysStatus setReceiveTimeout(int fd, int ms) {
    // Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
    const timeval wait{ms / 1000, (ms % 1000) * 1000};
    return setOption(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

SysResult<int> connectOutcome(int fd) {
    return option<int>(fd, SOL_SOCKET, SO_ERROR);
}

SysResult<uid_t> peerUser(int fd) {
    const SysResult<ucred> credentials = option<ucred>(fd, SOL_SOCKET, SO_PEERCRED);
    // On failure uid is the zeroed value, so error must be checked before the uid means anything.
    return {credentials.value.uid, credentials.error};
}

sockaddr_in ipv4Address(uint32_t address, uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

SysStatus bindIpv4(int fd, const std::string& localText, uint16_t port) {
    // Starts from INADDR_ANY; inet_pton overwrites sin_addr, already in network order, only for
    // non-empty text, and returns 1 only for a valid address, so 0 or -1 becomes EINVAL.
    sockaddr_in local = ipv4Address(INADDR_ANY, port);
    if (!localText.empty() && ::inet_pton(AF_INET, localText.c_str(), &local.sin_addr) != 1)
        return {EINVAL};
    return bindAddress(fd, local);
}

namespace detail {

SysStatus bind(int fd, const sockaddr* address, socklen_t size) {
    return status(::bind(fd, address, size));
}

SysStatus connect(int fd, const sockaddr* address, socklen_t size) {
    return status(::connect(fd, address, size));
}

SysStatus localName(int fd, sockaddr* address, socklen_t size) {
    // size is passed by value, so the length getsockname writes back is dropped.
    return status(::getsockname(fd, address, &size));
}

SysResult<size_t> sendTo(int fd, std::span<const uint8_t> bytes, const sockaddr* to,
                         socklen_t size) {
    // MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, to, size);
    if (n < 0)
        return {0, lastErrno()};
    return {size_t(n), 0};
}

}  // namespace detail

SysResult<size_t> receive(int fd, std::span<uint8_t> into, int flags) {
    for (;;) {
        const ssize_t n = ::recv(fd, into.data(), into.size(), flags);
        if (n >= 0)
            return {size_t(n), 0};
        if (errno != EINTR)
            return {0, lastErrno()};
    }
}

SysResult<size_t> receiveInto(int fd, std::span<uint8_t> first, std::span<uint8_t> then) {
    iovec parts[2] = {{first.data(), first.size()}, {then.data(), then.size()}};
    msghdr message{};
    message.msg_iov = parts;
    // With an empty second span only one iovec is handed to recvmsg.
    message.msg_iovlen = then.empty() ? 1 : 2;
    for (;;) {
        const ssize_t n = ::recvmsg(fd, &message, 0);
        if (n >= 0)
            return {size_t(n), 0};
        if (errno != EINTR)
            return {0, lastErrno()};
    }
}

SysResult<size_t> bytesWaiting(int fd) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0)
        return {0, lastErrno()};
    // A negative count is clamped to 0.
    return {size_t(waiting > 0 ? waiting : 0), 0};
}

SysResult<ReceivedDatagram> receiveDatagram(int fd, std::span<uint8_t> into) {
    sockaddr_in from{};
    iovec io{into.data(), into.size()};
    // Room for one in_pktinfo control message, aligned as cmsghdr requires.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_TRUNC makes recvmsg return the datagram's whole length, so a length above
        // into.size() shows the buffer cut it short.
        n = ::recvmsg(fd, &header, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return {{}, lastErrno()};
    // The sender comes back in host byte order, the order ipv4Address takes.
    return {{size_t(n), ntohl(from.sin_addr.s_addr), arrivedOn(header)}, 0};
}

bool waitWritable(int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, ms);
    // A timeout (0) or a poll error (-1) gives false; POLLERR or POLLHUP gives true so that the
    // next send reports the failure.
    return n > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

}  // namespace platform
