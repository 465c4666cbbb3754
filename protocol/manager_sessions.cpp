// The scanner's side of a scan session, one complete message at a time: what is answered at
// once, what is queued for the client, and which event announces it.

#include <cstddef>
#include <cstring>

#include "platform/log.h"
#include "platform/timer_service.h"
#include "protocol/manager.h"
#include "protocol/wire_trace.h"

namespace pellux {

namespace {
constexpr int32_t kSessionOpenStatus = 1;
constexpr int32_t kResponseStatus = 0;
constexpr uint32_t kConnectPauseMs = 50;

void logSessionMessage(uint32_t address, size_t length, MessageKind kind) {
    // Once per block: the address goes in as numbers so that nothing is built while the
    // output is off.
    platform::debugf(platform::LogCategory::Protocol,
                     "session message from %u.%u.%u.%u: %zu bytes, kind %d\n", address >> 24,
                     (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF, length,
                     int(kind));
}
}  // namespace

void CProtocolManager::connectScanner(uint32_t address) {
    if (address == 0)
        return;
    // A scanner that closed its end in the middle of a message leaves a connection without a
    // socket behind; a new scan from it must not wait until someone discards that.
    if (SessionConnection* old = m_sockets->findConnection(address)) {
        if (old->hasSocket())
            return;
        m_sockets->closeConnection(address);
    }
    m_sockets->openConnection(address, m_localText);
    platform::sleepMs(kConnectPauseMs);
}

void CProtocolManager::sendClientPref(uint32_t address, uintptr_t dwpData) {
    if (dwpData == 0)
        return;
    sendSessionResponse(address, BuilderType::ClientPrefResponse,
                        reinterpret_cast<const void*>(dwpData));
}

void CProtocolManager::sendSessionResponse(uint32_t address, BuilderType type, const void* value) {
    std::array<uint8_t, kMessageBufferSize> buffer{};
    uint32_t length = 0;
    if (m_codec->Build(type, value, &length, buffer) != 0 || length == 0)
        return;
    traceSent(TraceChannel::Session, address, type, {buffer.data(), length});
    m_sockets->sendOnConnection(address, buffer.data(), length);
}

void CProtocolManager::onSessionMessage(uint64_t connectionId, uint32_t address) {
    if (!m_sockets)
        return;
    SessionConnection* connection = m_sockets->findConnection(address);
    if (connection == nullptr || connection->id() != connectionId)
        return;  // the connection went away after the message arrived
    if (handleScanDataInPlace(*connection, address))
        return;
    // Parsing copies what the handling needs, so the slot is free again before any response
    // or event can discard the connection.
    ParsedMessage message = m_codec->Parse(connection->peekMessage());
    traceReceived(TraceChannel::Session, address, message.kind, connection->peekMessage());
    size_t length = connection->peekMessage().size();
    connection->releaseMessage();
    logSessionMessage(address, length, message.kind);
    handleSessionMessage(message, address);
}

bool CProtocolManager::handleScanDataInPlace(SessionConnection& connection, uint32_t address) {
    // Scan data, nearly every message of a scan, is answered and queued straight from the
    // receive slot: the response goes out before anything is copied, and the block is copied
    // once, into the queue, as the parsed record would be. The connection stays alive
    // meanwhile, though a failed send may discard it.
    const std::span<const uint8_t> bytes = connection.peekMessage();
    const std::optional<ScanDataView> view = viewScanData(bytes);
    if (!view)
        return false;
    const std::shared_ptr<SessionConnection> keep = connection.shared_from_this();
    traceReceived(TraceChannel::Session, address, MessageKind::ScanData, bytes);
    logSessionMessage(address, bytes.size(), MessageKind::ScanData);
    const uint8_t* head = view->head.data();
    if ((head[offsetof(ScanDataRecord, blockFlags)] & kBlockFlagNoResponse) == 0) {
        uint16_t blockId;
        std::memcpy(&blockId, head + offsetof(ScanDataRecord, blockId), sizeof blockId);
        sendSessionResponse(address, BuilderType::ScanDataResponse, &blockId);
    }
    // Without a slot the record is discarded; the event is fired all the same.
    if (QueueSet* q = m_slots.find(address))
        q->scanData.push(view->head, view->data);
    keep->releaseMessage();
    fire(ProtocolEvent::ScanData, address);
    return true;
}

void CProtocolManager::handleSessionMessage(const ParsedMessage& message, uint32_t address) {
    const int32_t ok = kResponseStatus;
    switch (message.kind) {
        case MessageKind::ClientPrefRequest:
            fire(ProtocolEvent::ClientPrefRequest, address);
            break;
        case MessageKind::ClientPrefAppRequest:
            pushToSlot(&QueueSet::applicationNames, message, address);
            fire(ProtocolEvent::ClientPrefAppRequest, address);
            break;
        case MessageKind::SessionOpen: {
            m_slots.allocate(address);
            fire(ProtocolEvent::SessionOpen, address);
            const int32_t open = kSessionOpenStatus;
            sendSessionResponse(address, BuilderType::SessionOpenResponse, &open);
            break;
        }
        case MessageKind::DocumentStart:
            pushToSlot(&QueueSet::documentStarts, message, address);
            fire(ProtocolEvent::DocumentStart, address);
            sendSessionResponse(address, BuilderType::DocumentStartResponse, &ok);
            break;
        case MessageKind::PageStart:
            pushToSlot(&QueueSet::pages, message, address);
            sendSessionResponse(address, BuilderType::PageStartResponse, &ok);
            fire(ProtocolEvent::PageStart, address);
            break;
        case MessageKind::PageEnd:
            pushToSlot(&QueueSet::pages, message, address);
            sendSessionResponse(address, BuilderType::PageEndResponse, &ok);
            fire(ProtocolEvent::PageEnd, address);
            break;
        case MessageKind::DocumentEnd:
            fire(ProtocolEvent::DocumentEnd, address);
            sendSessionResponse(address, BuilderType::DocumentEndResponse, &ok);
            break;
        case MessageKind::SessionEnd:
            sendSessionResponse(address, BuilderType::SessionEndResponse, &ok);
            fire(ProtocolEvent::SessionEnd, address);
            break;
        case MessageKind::JobCancel:
            sendSessionResponse(address, BuilderType::JobCancelResponse, &ok);
            fire(ProtocolEvent::JobCancel, address);
            break;
        case MessageKind::ScanData:
            // Only scan data without its data block comes here (blocks are handled in place):
            // it carries nothing to answer, queue or announce.
            break;
        default:
            break;  // rejected or unknown: no response, no event
    }
}

}  // namespace pellux
