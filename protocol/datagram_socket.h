#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket_notifier.h"

namespace pellux {

struct Datagram {
    std::vector<uint8_t> bytes;
    uint32_t sender = 0;
};

// A non-blocking UDP socket bound to the local address with broadcast allowed. It sends one
// datagram at a time and queues what it receives after a header check; each accepted datagram
// is announced synchronously through the callback.
class DatagramSocket : public std::enable_shared_from_this<DatagramSocket> {
public:
    using Received = std::function<void(DatagramSocket*)>;
    static constexpr size_t kSendBufferSize = 1500;

    // Which datagrams a socket receives.
    enum class Reach {
        // Only those sent to the local address itself.
        Address,
        // Also those sent to a broadcast address, as long as they arrive on the interface
        // that holds the local address (a socket bound to a unicast address never sees a
        // broadcast on Linux).
        Interface,
    };

    // Null with the errno value in *error when the socket cannot be created or bound.
    static std::shared_ptr<DatagramSocket> open(const std::string& localText, uint16_t port,
                                                Received received, int* error,
                                                Reach reach = Reach::Address);
    ~DatagramSocket();

    // Sends to the scanner port of address (0 = 255.255.255.255), after the previous datagram
    // has gone.
    void send(const uint8_t* bytes, size_t length, uint32_t address);
    // The oldest received datagram, removed from the queue.
    std::optional<Datagram> take();
    void close();

    bool isOpen() const { return m_fd >= 0; }
    uint16_t localPort() const;
    // The interface datagrams must arrive on, or 0 when the bound address alone decides.
    int interfaceIndex() const { return m_interface; }
    bool broadcastEnabled() const { return m_broadcast; }
    size_t queued() const { return m_received.size(); }

    // A datagram is accepted only when it is exactly as long as its header says and starts
    // with the two fixed header bytes.
    static bool headerValid(const uint8_t* bytes, size_t length);

private:
    DatagramSocket() = default;
    void onReadable();
    void onWritable();
    void sendPending();

    int m_fd = -1;
    bool m_broadcast = false;
    int m_interface = 0;  // when non-zero, datagrams arriving on other interfaces are dropped
    Received m_receivedCallback;
    std::unique_ptr<platform::SocketNotifier> m_readNotifier;
    std::unique_ptr<platform::SocketNotifier> m_writeNotifier;
    std::array<uint8_t, kSendBufferSize> m_sendBuffer{};
    size_t m_pending = 0;
    size_t m_sent = 0;
    uint32_t m_peer = 0;
    std::deque<Datagram> m_received;
};

}  // namespace pellux
