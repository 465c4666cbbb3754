#include "datagram_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"
#include "platform/sockets.h"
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

}  // namespace

bool DatagramSocket::headerValid(const uint8_t* bytes, size_t length) {
    if (length < kHeaderSize || bytes[0] != kHeaderByte0 || bytes[1] != kHeaderByte1)
        return false;
    return uint64_t(bodyLength(bytes)) + kHeaderSize == length;
}

std::shared_ptr<DatagramSocket> DatagramSocket::open(const std::string& localText, uint16_t port,
                                                     Received received, int* error, Reach reach) {
    const auto opened =
        platform::openSocket(AF_INET, SOCK_DGRAM, 0, platform::SocketMode::NonBlocking);
    if (!opened) {
        *error = opened.error;
        return nullptr;
    }
    int fd = opened.value;
    // Reaching broadcasts needs the any address; the interface check on every datagram then
    // keeps out what other networks send. An address no interface holds is bound as it is (and
    // fails as it would).
    int interface = reach == Reach::Interface ? interfaceHolding(localText) : 0;
    if (interface != 0 && !platform::reportArrivalInterface(fd))
        interface = 0;
    const auto bound = platform::bindIpv4(fd, interface != 0 ? std::string() : localText, port);
    if (!bound) {
        platform::closeSocket(fd);
        *error = bound.error;
        return nullptr;
    }
    std::shared_ptr<DatagramSocket> socket(new DatagramSocket());
    socket->m_fd = fd;
    socket->m_interface = interface;
    socket->m_receivedCallback = std::move(received);
    // A socket that cannot broadcast still reaches scanners by their address.
    socket->m_broadcast = bool(platform::allowBroadcast(fd));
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
    platform::shutdownAndClose(m_fd);
    m_pending = m_sent = 0;
}

uint16_t DatagramSocket::localPort() const {
    if (m_fd < 0)
        return 0;
    const auto local = platform::localAddress<sockaddr_in>(m_fd);
    return local ? ntohs(local.value.sin_port) : 0;
}

void DatagramSocket::send(const uint8_t* bytes, size_t length, uint32_t address) {
    if (m_fd < 0 || length == 0 || length > m_sendBuffer.size())
        return;
    // Waiting polls the socket itself and sends the previous datagram when it can, so the
    // wait never depends on the event loop delivering the ready-to-send notification.
    for (int round = 0; m_pending != 0 && round < kSendWaitRounds; ++round) {
        if (platform::waitWritable(m_fd, kSendWaitRoundMs))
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
    const auto sent =
        platform::sendTo(m_fd, std::span(m_sendBuffer.data() + m_sent, m_pending - m_sent),
                         socketAddress(m_peer, kScannerPort));
    if (!sent) {
        if (sent.error == EAGAIN || sent.error == EWOULDBLOCK) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        m_pending = m_sent = 0;  // dropped
        return;
    }
    m_sent += sent.value;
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
        // The next datagram's size; one byte when unknown, which the length check then refuses.
        const auto waiting = platform::bytesWaiting(m_fd);
        Datagram datagram;
        datagram.bytes.resize(waiting && waiting.value > 0 ? waiting.value : 1);
        const auto got = platform::receiveDatagram(m_fd, datagram.bytes);
        if (!got) {
            if (got.error == EAGAIN || got.error == EWOULDBLOCK)
                return;
            continue;  // a receive error drops that datagram only
        }
        const size_t n = got.value.length;
        if (n == 0 || n > datagram.bytes.size())
            continue;  // empty or larger than announced: discarded
        if (m_interface != 0 && got.value.interface != m_interface)
            continue;  // from another network the PC is on
        datagram.bytes.resize(n);
        if (!headerValid(datagram.bytes.data(), datagram.bytes.size()))
            continue;
        datagram.sender = got.value.sender;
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
