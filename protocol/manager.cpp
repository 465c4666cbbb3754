/*
 * CProtocolManager turns the client's numbered requests into datagrams and session messages, and
 * turns what scanners send back into queued records and events. Socket callbacks from SocketSet do
 * not act directly: they send or post messages to a MessageWindow, and handleMessage passes those
 * to onConnectionError, onSessionMessage and onDatagram. The local IPv4 address and device id are
 * read at Initialize and checked again before every request. When the address changes, every slot
 * and connection is dropped and the datagram sockets reopen on the new address. Until Initialize
 * has run, RequestProtocolService does nothing.
 */
#include "manager.h"

#include <strings.h>

#include "common/requests.h"
#include "platform/log.h"
#include "protocol/wire_trace.h"

namespace pellux {

namespace {
constexpr const char* kLoopbackText = "127.0.0.1";
}  // namespace

CProtocolManager::CProtocolManager(NetworkInfo& network) : m_network(network) {
    // Every socket event reaches the manager through this window, so the lambda's `this` must
    // outlive the window; the destructor destroys it explicitly for that reason.
    m_window = std::make_unique<platform::MessageWindow>(
        kProtocolWindowTitle, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return handleMessage(message, wParam, lParam);
        });
}

// The notifier and the window, whose callbacks reach into the members, are stopped before the
// sockets and slots they would touch are released.
CProtocolManager::~CProtocolManager() {
    m_changeNotifier.reset();
    m_window->destroy();
    m_sockets.reset();
    m_slots.freeAll();
}

void CProtocolManager::Initialize(EventSink sink) {
    if (m_sockets)
        return;  // once only; a second call would rebind the fixed trap port
    m_sink = std::move(sink);
    m_codec = std::make_unique<MessageCodec>();
    SessionConnection::Callbacks callbacks;
    // Both failure paths end in onConnectionError, one through send and one through post. That
    // handler looks the connection up by id, so a report for a connection already closed or
    // replaced is only logged.
    callbacks.failedNow = [this](uint64_t id, uint32_t, int error) {
        m_window->send(kMsgConnectionError, uintptr_t(id), error);
    };
    callbacks.failedLater = [this](uint64_t id, uint32_t, int error) {
        m_window->post(kMsgConnectionError, uintptr_t(id), error);
    };
    // Only the connection id and address travel in the message; onSessionMessage checks both
    // against the current connection before reading anything.
    callbacks.messageReady = [this](uint64_t id, uint32_t address) {
        m_window->post(kMsgSessionMessage, uintptr_t(id), intptr_t(address));
    };
    // The socket pointer travels in wParam; onDatagram uses it only after the set confirms it is
    // still one of its datagram sockets.
    m_sockets = std::make_unique<SocketSet>(
        [this](DatagramSocket* socket) {
            m_window->send(kMsgDatagram, reinterpret_cast<uintptr_t>(socket), 0);
        },
        std::move(callbacks));
    // Watching starts before the first reading, so that no change falls between the two.
    m_changes = m_network.watchChanges();
    // Without a descriptor there is no notifier. checkLocalAddress then relies on drain(), which
    // reports true when changes cannot be watched, or on m_changes being null, and reads the
    // tables on every request.
    if (m_changes && m_changes->descriptor() >= 0)
        m_changeNotifier = std::make_unique<platform::SocketNotifier>(
            m_changes->descriptor(), platform::SocketNotifier::Kind::Read,
            [this] { onNetworkChange(); });
    // The first reading decides the address the datagram sockets bind to; the manager starts with
    // no session slots.
    determine();
    openOnCurrent();
    m_slots.freeAll();
}

void CProtocolManager::determine() {
    // The host name is kept with the reading so checkLocalAddress can tell when an address taken
    // from the host name may be stale.
    m_hostName = m_network.hostName();
    m_current = determineLocalAddress(m_network);
}

void CProtocolManager::openOnCurrent() {
    // m_localText and m_deviceId are what the sockets and codec actually use. m_current can move
    // ahead of them after a change until checkLocalAddress compares the two and reopens.
    m_localText = m_current.text;
    m_deviceId = m_current.deviceId;
    m_codec->setDeviceId(m_deviceId);
    m_sockets->openDatagramSockets(m_localText);
}

// Only the reading is refreshed here; sockets are reopened later, by the next request's
// checkLocalAddress.
void CProtocolManager::onNetworkChange() {
    // However many notifications a burst brought, the tables are read once.
    if (!m_changes || m_changes->drain())
        determine();
}

void CProtocolManager::closeNetwork() {
    // The per-scanner slots and their queues go with the connections; m_discoveries and
    // m_deviceIds are kept.
    m_slots.freeAll();
    m_sockets->closeAllConnections();
    m_sockets->closeDatagramSockets();
}

void CProtocolManager::checkLocalAddress() {
    // Changes the kernel has reported but the event loop has not delivered yet count too: a
    // request made right after an address change sees it. Without a watch, every request
    // reads the tables. The host name matters only while the address came from it.
    if (!m_changes || m_changes->drain() ||
        (m_current.fromHostName && m_network.hostName() != m_hostName))
        determine();
    if (m_localText != kLoopbackText &&
        strcasecmp(m_current.text.c_str(), m_localText.c_str()) == 0)
        return;
    // The PC moved to another network (or had none): every session is lost without an
    // event; the global queues stay.
    platform::debugf(platform::LogCategory::Protocol, "Local address changed from '%s' to '%s'\n",
                     m_localText.c_str(), m_current.text.c_str());
    closeNetwork();
    openOnCurrent();
}

void CProtocolManager::fire(ProtocolEvent event, uint32_t address) {
    // Events are dropped when Initialize was given an empty sink.
    if (m_sink)
        m_sink(int32_t(event), address);
}

void CProtocolManager::RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                              int32_t* pnRsvd) {
    if (!m_sockets)
        return;  // not initialised: no sockets, no queues to read
    // The check comes first, so a request sent right after a network change already goes out on
    // sockets bound to the new address.
    checkLocalAddress();
    switch (ProtocolRequest(nID)) {
        case ProtocolRequest::SendDiscovery:
            // A discovery without a filter record in dwpData is not sent at all.
            if (dwpData != 0)
                sendRequest(BuilderType::DiscoveryRequest, reinterpret_cast<const void*>(dwpData),
                            dwIP);
            break;
        case ProtocolRequest::SendSubscribe:
            sendRegistration(BuilderType::SubscribeRequest, dwIP, dwpData);
            break;
        case ProtocolRequest::SendGetTimeout:
            sendRequest(BuilderType::GetTimeoutRequest, nullptr, dwIP);
            break;
        case ProtocolRequest::SendUnsubscribe:
            sendRegistration(BuilderType::UnsubscribeRequest, dwIP, dwpData);
            break;
        case ProtocolRequest::SendFindDevice:
            sendRequest(BuilderType::FindDeviceRequest, nullptr, dwIP);
            break;
        case ProtocolRequest::ConnectScanner:
            connectScanner(dwIP);
            break;
        case ProtocolRequest::SendClientPref:
            sendClientPref(dwIP, dwpData);
            break;
        case ProtocolRequest::SendGetStatus:
            sendRequest(BuilderType::GetStatusRequest, nullptr, dwIP);
            break;
        case ProtocolRequest::PopDiscovery:
            // A null buffer leaves both the queue and *pnRsvd untouched. Otherwise the record goes
            // into the caller's buffer and the value pop returns goes into *pnRsvd.
            if (dwpData != 0) {
                int32_t left = m_discoveries.pop(reinterpret_cast<void*>(dwpData));
                if (pnRsvd)
                    *pnRsvd = left;
            }
            break;
        case ProtocolRequest::PopDeviceId:
            if (dwpData != 0) {
                int32_t left = m_deviceIds.pop(reinterpret_cast<void*>(dwpData));
                if (pnRsvd)
                    *pnRsvd = left;
            }
            break;
        case ProtocolRequest::PopDocumentStart:
        case ProtocolRequest::PopScanData:
        case ProtocolRequest::PopPage:
        case ProtocolRequest::PopTimeout:
        case ProtocolRequest::PopStatus:
        case ProtocolRequest::PopSubscribeResult:
        case ProtocolRequest::PopLocation:
        case ProtocolRequest::PopFirmwareVersion:
        case ProtocolRequest::PopApplicationName:
            popPerScanner(nID, dwIP, dwpData, pnRsvd);
            break;
        // CloseSession drops the scanner's queued records but leaves its connection open;
        // CloseConnection below does the opposite.
        case ProtocolRequest::CloseSession:
            m_slots.free(dwIP);
            break;
        case ProtocolRequest::CloseConnection:
            m_sockets->closeConnection(dwIP);
            break;
        case ProtocolRequest::ShutdownNetwork:
            // After this, sockets come back only through ReopenSockets or a change of the local
            // address.
            closeNetwork();
            break;
        case ProtocolRequest::ReopenSockets:
            // Closing first keeps a still-open trap socket from blocking its own port.
            m_sockets->closeDatagramSockets();
            m_sockets->openDatagramSockets(m_localText);
            break;
        // Unknown request ids are ignored without touching *pnRsvd.
        default:
            break;
    }
}

void CProtocolManager::popPerScanner(int32_t nID, uint32_t address, uintptr_t dwpData,
                                     int32_t* pnRsvd) {
    // The request id picks which of the slot's queues is popped. The caller's buffer must be large
    // enough for that queue's record type.
    QueueSet* q = m_slots.find(address);
    // No slot: neither the buffer nor the count is written.
    if (q == nullptr || dwpData == 0)
        return;
    void* out = reinterpret_cast<void*>(dwpData);
    int32_t left = -1;
    switch (ProtocolRequest(nID)) {
        case ProtocolRequest::PopDocumentStart:
            left = q->documentStarts.pop(out);
            break;
        case ProtocolRequest::PopScanData:
            left = q->scanData.pop(out);
            break;
        case ProtocolRequest::PopPage:
            left = q->pages.pop(out);
            break;
        case ProtocolRequest::PopTimeout:
            left = q->timeouts.pop(out);
            break;
        case ProtocolRequest::PopStatus:
            left = q->status.pop(out);
            break;
        case ProtocolRequest::PopSubscribeResult:
            left = q->subscribeResults.pop(out);
            break;
        case ProtocolRequest::PopLocation:
            left = q->locations.pop(out);
            break;
        case ProtocolRequest::PopFirmwareVersion:
            left = q->firmwareVersions.pop(out);
            break;
        case ProtocolRequest::PopApplicationName:
            left = q->applicationNames.pop(out);
            break;
        default:
            return;
    }
    if (pnRsvd)
        *pnRsvd = left;
}

void CProtocolManager::sendRequest(BuilderType type, const void* value, uint32_t address) {
    // A build failure or an empty result sends nothing and reports nothing to the caller.
    std::array<uint8_t, kMessageBufferSize> buffer{};
    uint32_t length = 0;
    if (m_codec->Build(type, value, &length, buffer) != 0 || length == 0)
        return;
    traceSent(TraceChannel::Datagram, address, type, {buffer.data(), length});
    m_sockets->sendDatagram(buffer.data(), length, address);
}

void CProtocolManager::sendRegistration(BuilderType type, uint32_t address, uintptr_t dwpData) {
    if (dwpData == 0)
        return;
    auto* record = reinterpret_cast<RegistrationRecord*>(dwpData);
    // The caller's own record is changed: its address becomes the address the sockets are open on,
    // or 0 when there is none, before the record is encoded.
    record->address = m_localText.empty() ? 0 : addressFromText(m_localText.c_str());
    sendRequest(type, record, address);
}

intptr_t CProtocolManager::handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Every message returns 0; ids the window does not know are ignored.
    switch (message) {
        case kMsgConnectionError:
            onConnectionError(uint64_t(wParam), int(lParam));
            return 0;
        case kMsgSessionMessage:
            onSessionMessage(uint64_t(wParam), uint32_t(lParam));
            return 0;
        case kMsgDatagram:
            onDatagram(wParam);
            return 0;
        default:
            return 0;
    }
}

void CProtocolManager::onConnectionError(uint64_t connectionId, int error) {
    // A failure reported after the connection was already closed or replaced (a receive error
    // is handled later than it happened) belongs to nothing that still exists; the scanner's
    // new connection and session stay.
    SessionConnection* connection =
        m_sockets ? m_sockets->findConnectionById(connectionId) : nullptr;
    if (connection == nullptr) {
        platform::debugf(platform::LogCategory::Protocol,
                         "Closed connection %llu failed (code=%d)\n",
                         static_cast<unsigned long long>(connectionId), error);
        return;
    }
    // The address is read before closeConnection, which discards the connection object.
    const uint32_t address = connection->address();
    platform::debugf(platform::LogCategory::Protocol, "Connection to %s failed (code=%d)\n",
                     addressToText(address).c_str(), error);
    // The slot is freed and the connection closed before the event, so a client reacting to
    // ConnectionLost finds no session left for that address.
    m_slots.free(address);
    m_sockets->closeConnection(address);
    fire(ProtocolEvent::ConnectionLost, address);
}

}  // namespace pellux
