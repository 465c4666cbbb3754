#pragma once

// The socket calls the program makes, each written once. A failure comes back as the errno
// value of the call for the caller to act on; every socket is created close-on-exec, so a
// program started from here never inherits one.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/sys_result.h"

namespace platform {

enum class SocketMode { Blocking, NonBlocking };

[[nodiscard]] SysResult<int> openSocket(int domain, int type, int protocol, SocketMode mode);
[[nodiscard]] SysStatus setNonBlocking(int fd);
// Closes the socket and sets fd to -1; nothing when it is already -1. The descriptor is gone
// whatever close says, so there is nothing to report.
void closeSocket(int& fd);
// The same after shutting both directions down, so the peer sees the end at once.
void shutdownAndClose(int& fd);

// The options the program uses. Each returns 0 or the errno value of setsockopt.
// Datagrams to and from broadcast addresses.
[[nodiscard]] SysStatus allowBroadcast(int fd);
// Each received datagram says which interface it arrived on (see receiveDatagram).
[[nodiscard]] SysStatus reportArrivalInterface(int fd);
// Small messages leave at once instead of waiting for the previous one's acknowledgement.
[[nodiscard]] SysStatus sendWithoutDelay(int fd);
// A blocking receive gives up with EAGAIN after ms.
[[nodiscard]] SysStatus setReceiveTimeout(int fd, int ms);
// The outcome of a non-blocking connect once the socket turns writable: 0 when connected.
[[nodiscard]] SysResult<int> connectOutcome(int fd);
// The user the process at the other end of a local socket runs as.
[[nodiscard]] SysResult<uid_t> peerUser(int fd);

// An IPv4 socket address from an address and port in host byte order.
sockaddr_in ipv4Address(uint32_t address, uint16_t port);
// Binds to the IPv4 address text, or to any address when the text is empty; EINVAL when the
// text is no address.
[[nodiscard]] SysStatus bindIpv4(int fd, const std::string& localText, uint16_t port);

// The calls that take an address, for any address structure (sockaddr_in, sockaddr_nl).
namespace detail {
SysStatus bind(int fd, const sockaddr* address, socklen_t size);
SysStatus connect(int fd, const sockaddr* address, socklen_t size);
SysStatus localName(int fd, sockaddr* address, socklen_t size);
SysResult<size_t> sendTo(int fd, std::span<const uint8_t> bytes, const sockaddr* to,
                         socklen_t size);
}  // namespace detail

template <typename Address>
[[nodiscard]] SysStatus bindAddress(int fd, const Address& address) {
    return detail::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
// A non-blocking socket reports EINPROGRESS while the connection is being made.
template <typename Address>
[[nodiscard]] SysStatus connectTo(int fd, const Address& address) {
    return detail::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
// The address the socket is bound to.
template <typename Address>
[[nodiscard]] SysResult<Address> localAddress(int fd) {
    SysResult<Address> result;
    result.error =
        detail::localName(fd, reinterpret_cast<sockaddr*>(&result.value), sizeof result.value)
            .error;
    return result;
}
// Sends one datagram; the count sent, or the errno value (EAGAIN while the socket is full).
template <typename Address>
[[nodiscard]] SysResult<size_t> sendTo(int fd, std::span<const uint8_t> bytes, const Address& to) {
    return detail::sendTo(fd, bytes, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Receives into the buffer, going on after a signal. The count received; with MSG_TRUNC in
// flags, the whole length of the datagram even when the buffer held less.
[[nodiscard]] SysResult<size_t> receive(int fd, std::span<uint8_t> into, int flags);
// Receives into `first` and, in the same call, what follows it into `then` (which may be
// empty), going on after a signal. The count received in all.
[[nodiscard]] SysResult<size_t> receiveInto(int fd, std::span<uint8_t> first,
                                            std::span<uint8_t> then);
// The size of the next waiting datagram (of the waiting bytes on a stream socket).
[[nodiscard]] SysResult<size_t> bytesWaiting(int fd);

struct ReceivedDatagram {
    size_t length = 0;    // the whole datagram's, even when the buffer held less
    uint32_t sender = 0;  // IPv4 address, host byte order
    int interface = 0;    // the interface it arrived on; 0 unless reportArrivalInterface
};
// Receives one datagram from an IPv4 socket, going on after a signal.
[[nodiscard]] SysResult<ReceivedDatagram> receiveDatagram(int fd, std::span<uint8_t> into);

// Waits up to ms for the socket to take more data. True when it can, or when it has failed
// (the next send says how).
bool waitWritable(int fd, int ms);

}  // namespace platform
