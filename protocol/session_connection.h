#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/socket_notifier.h"
#include "protocol/message_format.h"

namespace pellux {

// The TCP connection that carries one scanner's scan session. Messages arrive into eight
// receive slots, each into the lowest free one; a complete message waits in its slot until the
// manager takes it, so reassembly never copies.
class SessionConnection : public std::enable_shared_from_this<SessionConnection> {
public:
    static constexpr size_t kSlotCount = 8;
    static constexpr size_t kSlotSize = kMaxSessionMessage;
    static constexpr size_t kSendBufferSize = 1500;

    struct Callbacks {
        // The connection failed; delivered at once (send and connect errors).
        std::function<void(uint64_t connectionId, uint32_t address, int error)> failedNow;
        // The connection failed while receiving; the manager handles it later, when the
        // scanner may already have a new connection, so the report names this one.
        std::function<void(uint64_t connectionId, uint32_t address, int error)> failedLater;
        // A complete message waits in a slot; the manager takes it later.
        std::function<void(uint64_t connectionId, uint32_t address)> messageReady;
    };

    enum class SendResult { Sent, Pending, Failed, NoSocket, TooLarge };

    // Starts connecting to the scanner's port from the local address. Null with *error set
    // when the socket cannot be created or bound.
    static std::shared_ptr<SessionConnection> connect(uint32_t address,
                                                      const std::string& localText, uint16_t port,
                                                      Callbacks callbacks, int* error);
    // Takes over a connected stream socket (tests drive a socketpair this way).
    static std::shared_ptr<SessionConnection> adopt(int fd, uint32_t address, Callbacks callbacks);
    ~SessionConnection();
    SessionConnection(const SessionConnection&) = delete;
    SessionConnection& operator=(const SessionConnection&) = delete;

    uint64_t id() const { return m_id; }
    uint32_t address() const { return m_address; }
    const std::string& addressText() const { return m_addressText; }
    bool hasSocket() const { return m_fd >= 0; }

    // The oldest complete message still waiting, or an empty span. It stays valid until
    // releaseMessage().
    std::span<const uint8_t> peekMessage() const;
    void releaseMessage();
    size_t waitingMessages() const { return m_waiting.size(); }
    // Receive slots that hold memory.
    size_t allocatedSlots() const;

    // Sends one message after the previous one has gone completely.
    SendResult send(const uint8_t* bytes, size_t length);

    // Shuts down both directions and closes the socket; waiting messages stay readable.
    void close();

private:
    SessionConnection();
    void watch();
    void onReadable();
    bool receiveOnce();
    // Frames the complete header in m_header into the next slot; false when it was refused.
    bool startMessage();
    // Points m_slotIndex at the slot the next message will take.
    void chooseNextSlot();
    void onWritable();
    SendResult sendPending(bool fromNotification);
    void completeMessage();
    void failAfterReceive(int error);

    static uint64_t s_nextId;

    uint64_t m_id;
    int m_fd = -1;
    bool m_connecting = false;
    uint32_t m_address = 0;
    std::string m_addressText;
    Callbacks m_callbacks;
    std::unique_ptr<platform::SocketNotifier> m_readNotifier;
    std::unique_ptr<platform::SocketNotifier> m_writeNotifier;

    std::array<uint8_t, kSendBufferSize> m_sendBuffer{};
    size_t m_pending = 0;
    size_t m_sent = 0;

    struct Descriptor {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        bool waiting = false;
    };
    // A slot's memory is taken when the first message starts in it: a connection that never
    // receives (one the scanner never answers) costs no receive memory.
    std::array<std::unique_ptr<uint8_t[]>, kSlotCount> m_slotMemory;
    std::array<Descriptor, kSlotCount> m_descriptors{};
    std::array<uint8_t, 8> m_header{};  // the header being received
    size_t m_slotIndex = 0;             // the slot the next message goes into (chooseNextSlot)
    size_t m_current = 0;               // the slot of the message being received
    size_t m_expected = 0;              // 0 while a header is awaited
    size_t m_received = 0;
    std::deque<size_t> m_waiting;  // complete messages, oldest first
    uint64_t m_completed = 0;      // messages received in all
};

}  // namespace pellux
