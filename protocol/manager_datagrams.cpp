// What happens with each datagram the scanners send: replies to discovery, subscription and
// polls, and every trap.

#include "platform/log.h"
#include "protocol/manager.h"
#include "protocol/wire_trace.h"

namespace pellux {

void CProtocolManager::onDatagram(uintptr_t socketValue) {
    // The message carries only an integer, so it is treated as a socket pointer only after the set
    // recognises it as one of its datagram sockets.
    if (!m_sockets || !m_sockets->isDatagramSocket(reinterpret_cast<void*>(socketValue)))
        return;
    auto* socket = reinterpret_cast<DatagramSocket*>(socketValue);
    // When nothing is waiting on the socket, take gives nothing back and the message is dropped.
    std::optional<Datagram> datagram = socket->take();
    if (!datagram)
        return;
    ParsedMessage message = m_codec->Parse(datagram->bytes);
    traceReceived(TraceChannel::Datagram, datagram->sender, message.kind, datagram->bytes);
    platform::debugf(platform::LogCategory::Protocol, "datagram from %s: %zu bytes, kind %d\n",
                     addressToText(datagram->sender).c_str(), datagram->bytes.size(),
                     int(message.kind));
    handleDatagram(message, datagram->sender);
}

void CProtocolManager::receiveDatagramForTesting(const std::vector<uint8_t>& bytes,
                                                 uint32_t sender) {
    // The header is checked with DatagramSocket::headerValid before parsing. Without an
    // initialised codec, nothing is handled.
    if (m_codec && DatagramSocket::headerValid(bytes.data(), bytes.size()))
        handleDatagram(m_codec->Parse(bytes), sender);
}

void CProtocolManager::handleDatagram(const ParsedMessage& message, uint32_t sender) {
    // Records are pushed before their event fires, so a client that pops from inside its event
    // handler finds the record already there.
    switch (message.kind) {
        case MessageKind::DiscoveryReply:
            pushGlobal(m_discoveries, message);
            fire(ProtocolEvent::DiscoveryReply, sender);
            break;
        case MessageKind::SubscribeReply:
            // A subscribe reply creates the sender's slot before its result is pushed; otherwise
            // pushToSlot would find no slot and drop the result.
            m_slots.allocate(sender);
            pushToSlot(&QueueSet::subscribeResults, message, sender);
            fire(ProtocolEvent::SubscribeReply, sender);
            break;
        case MessageKind::GetTimeoutReply:
            pushToSlot(&QueueSet::timeouts, message, sender);
            fire(ProtocolEvent::TimeoutReply, sender);
            break;
        case MessageKind::UnsubscribeReply:
            // The event fires before the slot is freed, so a handler can still pop that scanner's
            // queues.
            fire(ProtocolEvent::UnsubscribeReply, sender);
            m_slots.free(sender);
            break;
        case MessageKind::GetStatusReply:
            pushToSlot(&QueueSet::status, message, sender);
            fire(ProtocolEvent::StatusReply, sender);
            break;
        case MessageKind::FindDeviceReply:
            pushGlobal(m_deviceIds, message);
            fire(ProtocolEvent::DeviceIdReply, sender);
            break;
        case MessageKind::StatusTrap:
            pushToSlot(&QueueSet::status, message, sender);
            fire(ProtocolEvent::StatusTrap, sender);
            break;
        case MessageKind::LocationTrap:
            pushToSlot(&QueueSet::locations, message, sender);
            fire(ProtocolEvent::LocationTrap, sender);
            break;
        case MessageKind::AddressTrap:
            // Address, connection-request and startup traps share the device-id queue with
            // find-device replies. pushGlobal drops any record whose size differs from
            // DeviceIdRecord.
            pushGlobal(m_deviceIds, message);
            fire(ProtocolEvent::AddressTrap, sender);
            break;
        case MessageKind::FirmwareTrap:
            pushToSlot(&QueueSet::firmwareVersions, message, sender);
            fire(ProtocolEvent::FirmwareTrap, sender);
            break;
        case MessageKind::ConnectionRequestTrap:
            pushGlobal(m_deviceIds, message);
            fire(ProtocolEvent::ConnectionRequest, sender);
            break;
        case MessageKind::NotifyTimeoutTrap:
            pushToSlot(&QueueSet::timeouts, message, sender);
            fire(ProtocolEvent::TimeoutTrap, sender);
            break;
        case MessageKind::StartupTrap:
            pushGlobal(m_deviceIds, message);
            fire(ProtocolEvent::StartupTrap, sender);
            break;
        default:
            break;  // malformed, unknown, or a session kind arriving by datagram
    }
}

}  // namespace pellux
