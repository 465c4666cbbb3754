#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/records.h"
#include "platform/message_window.h"
#include "platform/socket_notifier.h"
#include "protocol/codec.h"
#include "protocol/local_address.h"
#include "protocol/protocol_ids.h"
#include "protocol/record_queue.h"
#include "protocol/session_slots.h"
#include "protocol/socket_set.h"

namespace pellux {

class SessionConnection;

// All of the protocol component's work: the numbered requests, the sockets, the per-scanner
// session slots with their queues, the two global queues, and the events.
class CProtocolManager {
public:
    using EventSink = std::function<void(int32_t nID, uint32_t dwIP)>;

    explicit CProtocolManager(NetworkInfo& network = systemNetworkInfo());
    ~CProtocolManager();
    CProtocolManager(const CProtocolManager&) = delete;
    CProtocolManager& operator=(const CProtocolManager&) = delete;

    void Initialize(EventSink sink);
    void RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData, int32_t* pnRsvd);

    bool initialized() const { return m_sockets != nullptr; }
    const std::string& localAddressText() const { return m_localText; }
    const PcDeviceId& deviceId() const { return m_deviceId; }
    SocketSet* sockets() const { return m_sockets.get(); }
    SessionSlots& slots() { return m_slots; }
    platform::MessageWindow& window() { return *m_window; }
    // Runs a datagram through the same checks and handling as one from a socket.
    void receiveDatagramForTesting(const std::vector<uint8_t>& bytes, uint32_t sender);

private:
    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void checkLocalAddress();
    void determine();
    void openOnCurrent();
    void onNetworkChange();
    void closeNetwork();
    void fire(ProtocolEvent event, uint32_t address);

    void sendRequest(BuilderType type, const void* value, uint32_t address);
    void sendRegistration(BuilderType type, uint32_t address, uintptr_t dwpData);
    void connectScanner(uint32_t address);
    void sendClientPref(uint32_t address, uintptr_t dwpData);
    void sendSessionResponse(uint32_t address, BuilderType type, const void* value);

    void onDatagram(uintptr_t socket);
    void handleDatagram(const ParsedMessage& message, uint32_t sender);
    void onSessionMessage(uint64_t connectionId, uint32_t address);
    void handleSessionMessage(const ParsedMessage& message, uint32_t address);
    void onConnectionError(uint64_t connectionId, int error);

    // A scan data message handled where it was received; false for any other message.
    bool handleScanDataInPlace(SessionConnection& connection, uint32_t address);
    template <class T>
    void pushToSlot(RecordQueue<T> QueueSet::*queue, const ParsedMessage& message,
                    uint32_t address);
    template <class T>
    void pushGlobal(RecordQueue<T>& queue, const ParsedMessage& message);
    void popPerScanner(int32_t nID, uint32_t address, uintptr_t dwpData, int32_t* pnRsvd);

    NetworkInfo& m_network;
    EventSink m_sink;
    std::unique_ptr<MessageCodec> m_codec;
    std::unique_ptr<SocketSet> m_sockets;
    // The sockets' address, and the address the system tables give now: determined at start
    // and again only when the kernel reports a change or the host name changes.
    std::string m_localText;
    PcDeviceId m_deviceId{};
    LocalAddress m_current;
    std::string m_hostName;
    std::unique_ptr<NetworkChanges> m_changes;
    std::unique_ptr<platform::SocketNotifier> m_changeNotifier;
    SessionSlots m_slots;
    RecordQueue<DiscoveryRecord> m_discoveries;
    RecordQueue<DeviceIdRecord> m_deviceIds;
    // Declared last so that it goes first: its messages reach the members above.
    std::unique_ptr<platform::MessageWindow> m_window;
};

template <class T>
inline void CProtocolManager::pushToSlot(RecordQueue<T> QueueSet::*queue,
                                         const ParsedMessage& message, uint32_t address) {
    // Without a slot the record is discarded; the event is fired all the same.
    QueueSet* q = m_slots.find(address);
    if (q != nullptr && message.record.size() == sizeof(T))
        (q->*queue).push(message.record.data());
}

template <class T>
inline void CProtocolManager::pushGlobal(RecordQueue<T>& queue, const ParsedMessage& message) {
    if (message.record.size() == sizeof(T))
        queue.push(message.record.data());
}

}  // namespace pellux
