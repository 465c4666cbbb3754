#include "datagram_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"
#include "protocol/message_format.h"
#include "protocol/socket_util.h"

namespace pellux {

namespace {
// One notification reads at most this many datagrams so that a flood cannot starve the rest
// of the event loop; the notifier fires again while more are waiting.
constexpr int kDatagramsPerNotification = 64;

// The index of the interface that holds the IPv4 address text, or 0.
int interfaceHolding(const std::string& localText) {
    in_addr wanted{};
    if (localText.empty() || inet_pton(AF_INET, localText.c_str(), &wanted) != 1)
        return 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int index = 0;
    for (ifaddrs* a = list; a != nullptr && index == 0; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == wanted.s_addr)
            index = int(if_nametoindex(a->ifa_name));
    }
    freeifaddrs(list);
    return index;
}

// The interface a received datagram arrived on, or 0 when the socket did not say.
int arrivedOn(msghdr& header) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            return info.ipi_ifindex;
        }
    }
    return 0;
}
}  // namespace

bool DatagramSocket::headerValid(const uint8_t* bytes, size_t length) {
    if (length < kHeaderSize || bytes[0] != kHeaderByte0 || bytes[1] != kHeaderByte1)
        return false;
    return uint64_t(bodyLength(bytes)) + kHeaderSize == length;
}

std::shared_ptr<DatagramSocket> DatagramSocket::open(const std::string& localText, uint16_t port,
                                                     Received received, int* error, Reach reach) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    // Reaching broadcasts needs the any address; the interface check on every datagram then
    // keeps out what other networks send. An address no interface holds is bound as it is (and
    // fails as it would).
    int interface = reach == Reach::Interface ? interfaceHolding(localText) : 0;
    int on = 1;
    if (interface != 0 && setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        interface = 0;
    int rc = bindTo(fd, interface != 0 ? std::string() : localText, port);
    if (rc != 0) {
        ::close(fd);
        *error = rc;
        return nullptr;
    }
    std::shared_ptr<DatagramSocket> socket(new DatagramSocket());
    socket->m_fd = fd;
    socket->m_interface = interface;
    socket->m_receivedCallback = std::move(received);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    int readBack = 0;
    socklen_t size = sizeof readBack;
    if (getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &readBack, &size) == 0)
        socket->m_broadcast = readBack != 0;
    // The callbacks hold the socket alive while they run: an event handler may close it.
    std::weak_ptr<DatagramSocket> weak = socket;
    socket->m_readNotifier = std::make_unique<platform::SocketNotifier>(
        fd, platform::SocketNotifier::Kind::Read, [weak] {
            if (auto self = weak.lock())
                self->onReadable();
        });
    socket->m_writeNotifier = std::make_unique<platform::SocketNotifier>(
        fd, platform::SocketNotifier::Kind::Write, [weak] {
            if (auto self = weak.lock())
                self->onWritable();
        });
    socket->m_writeNotifier->setEnabled(false);
    return socket;
}

DatagramSocket::~DatagramSocket() {
    close();
}

void DatagramSocket::close() {
    m_readNotifier.reset();
    m_writeNotifier.reset();
    shutdownAndClose(m_fd);
    m_pending = m_sent = 0;
}

uint16_t DatagramSocket::localPort() const {
    sockaddr_in sin{};
    socklen_t size = sizeof sin;
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &size) != 0)
        return 0;
    return ntohs(sin.sin_port);
}

void DatagramSocket::send(const uint8_t* bytes, size_t length, uint32_t address) {
    if (m_fd < 0 || length == 0 || length > m_sendBuffer.size())
        return;
    // Waiting polls the socket itself and sends the previous datagram when it can, so the
    // wait never depends on the event loop delivering the ready-to-send notification.
    for (int round = 0; m_pending != 0 && round < kSendWaitRounds; ++round) {
        if (waitWritable(m_fd, kSendWaitRoundMs))
            sendPending();
    }
    if (m_pending != 0) {
        platform::debugf(platform::LogCategory::Protocol,
                         "UDP socket: previous datagram dropped after waiting\n");
        m_pending = m_sent = 0;
    }
    std::memcpy(m_sendBuffer.data(), bytes, length);
    m_pending = length;
    m_sent = 0;
    m_peer = address;
    sendPending();
}

void DatagramSocket::sendPending() {
    if (m_fd < 0 || m_pending == 0)
        return;
    sockaddr_in peer = socketAddress(m_peer, kScannerPort);
    ssize_t n = ::sendto(m_fd, m_sendBuffer.data() + m_sent, m_pending - m_sent, MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_pending = m_sent = 0;  // dropped
        return;
    }
    m_sent += size_t(n);
    if (m_sent >= m_pending) {
        m_pending = m_sent = 0;
        m_writeNotifier->setEnabled(false);
    } else {
        m_writeNotifier->setEnabled(true);
    }
}

void DatagramSocket::onWritable() {
    if (m_pending == 0) {
        m_writeNotifier->setEnabled(false);
        return;
    }
    sendPending();
}

void DatagramSocket::onReadable() {
    // The weak-pointer lock in the notifier keeps this object alive; closing sets m_fd to -1.
    for (int i = 0; i < kDatagramsPerNotification && m_fd >= 0; ++i) {
        int waiting = 0;
        if (ioctl(m_fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        Datagram datagram;
        datagram.bytes.resize(size_t(waiting > 0 ? waiting : 1));
        sockaddr_in from{};
        iovec io{datagram.bytes.data(), datagram.bytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr header{};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(m_fd, &header, MSG_TRUNC);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue;  // a receive error drops that datagram only
        }
        if (n == 0 || size_t(n) > datagram.bytes.size())
            continue;  // empty or larger than announced: discarded
        if (m_interface != 0 && arrivedOn(header) != m_interface)
            continue;  // from another network the PC is on
        datagram.bytes.resize(size_t(n));
        if (!headerValid(datagram.bytes.data(), datagram.bytes.size()))
            continue;
        datagram.sender = ntohl(from.sin_addr.s_addr);
        m_received.push_back(std::move(datagram));
        if (m_receivedCallback)
            m_receivedCallback(this);
    }
}

std::optional<Datagram> DatagramSocket::take() {
    if (m_received.empty())
        return std::nullopt;
    Datagram d = std::move(m_received.front());
    m_received.pop_front();
    return d;
}

}  // namespace pellux
