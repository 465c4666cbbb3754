/*
 * Owns the request and trap datagram sockets and the list of session connections, all built with
 * the callbacks given at construction. Connections are held as shared pointers and found by a
 * linear search on address or id; openConnection and adoptConnection keep at most one per address.
 * Closing removes a connection from the list before calling its close, holding a local reference
 * so the object outlives that call. The destructor closes the connections before the datagram
 * sockets.
 */
#include "socket_set.h"

#include "common/records.h"
#include "platform/log.h"
#include "protocol/socket_util.h"

namespace pellux {

SocketSet::SocketSet(DatagramSocket::Received received, SessionConnection::Callbacks callbacks)
    : m_received(std::move(received)),
      m_callbacks(std::move(callbacks)),
      m_scannerPort(kScannerPort) {}

SocketSet::~SocketSet() {
    closeAllConnections();
    closeDatagramSockets();
}

void SocketSet::openDatagramSockets(const std::string& localText) {
    int error = 0;
    // Scanners may broadcast their traps.
    m_trapSocket = DatagramSocket::open(localText, kTrapPort, m_received, &error,
                                        DatagramSocket::Reach::Interface);
    if (!m_trapSocket)
        platform::debugf(platform::LogCategory::Protocol,
                         "Trap Demon Error :cannot create new socket, code=%d\n", error);
    // Reset so the request socket's report never shows a code left over from the trap socket's
    // failure.
    error = 0;
    // Port 0 binds a port the system picks.
    m_requestSocket = DatagramSocket::open(localText, 0, m_received, &error);
    if (!m_requestSocket)
        platform::debugf(platform::LogCategory::Protocol,
                         "UDP socket Error :cannot create new socket, code=%d\n", error);
}

void SocketSet::closeDatagramSockets() {
    // A socket may be closed from inside its own notification; the notification keeps its
    // own reference, so only the descriptor goes now.
    if (m_trapSocket)
        m_trapSocket->close();
    if (m_requestSocket)
        m_requestSocket->close();
    // With the pointers dropped, requestSocket() and trapSocket() return null and sendDatagram
    // does nothing.
    m_trapSocket.reset();
    m_requestSocket.reset();
}

void SocketSet::sendDatagram(const uint8_t* bytes, size_t length, uint32_t address) {
    if (m_requestSocket)
        m_requestSocket->send(bytes, length, address);
}

bool SocketSet::isDatagramSocket(const void* socket) const {
    // The null check comes first because an absent socket's get() is also null and would match.
    return socket != nullptr && (socket == m_requestSocket.get() || socket == m_trapSocket.get());
}

void SocketSet::openConnection(uint32_t address, const std::string& localText) {
    // A repeated request keeps the existing connection, even one whose socket is already gone.
    if (findConnection(address) != nullptr)
        return;
    if (m_connections.size() >= kMaxConnections) {
        // A connection without a socket can carry nothing more; it only waits to be
        // discarded (once the messages it received before its end have been handled).
        std::erase_if(m_connections,
                      [](const auto& c) { return !c->hasSocket() && c->waitingMessages() == 0; });
    }
    // Checked again after pruning: when every connection still has a socket or unread messages,
    // the request is dropped with only a debug message.
    if (m_connections.size() >= kMaxConnections) {
        platform::debugf(platform::LogCategory::Protocol,
                         "TCP socket Error :%zu connections open, none to %s\n",
                         m_connections.size(), addressToText(address).c_str());
        return;
    }
    int error = 0;
    auto connection =
        SessionConnection::connect(address, localText, m_scannerPort, m_callbacks, &error);
    if (!connection) {
        platform::debugf(platform::LogCategory::Protocol,
                         "TCP socket Error :cannot create new socket, code=%d\n", error);
        return;
    }
    m_connections.push_back(std::move(connection));
}

void SocketSet::adoptConnection(int fd, uint32_t address) {
    // findConnection returns the first match, so an old connection left in the list would hide the
    // adopted one.
    closeConnection(address);
    m_connections.push_back(SessionConnection::adopt(fd, address, m_callbacks));
}

SessionConnection* SocketSet::findConnection(uint32_t address) const {
    for (const auto& c : m_connections) {
        if (c->address() == address)
            return c.get();
    }
    return nullptr;
}

SessionConnection* SocketSet::findConnectionById(uint64_t id) const {
    for (const auto& c : m_connections) {
        if (c->id() == id)
            return c.get();
    }
    return nullptr;
}

SessionConnection::SendResult SocketSet::sendOnConnection(uint32_t address, const uint8_t* bytes,
                                                          size_t length) {
    SessionConnection* c = findConnection(address);
    if (c == nullptr)
        return SessionConnection::SendResult::NoSocket;
    // A connection whose socket has gone is removed here, on the next send to it, so that a later
    // openConnection can create a fresh one.
    if (!c->hasSocket()) {
        closeConnection(address);
        return SessionConnection::SendResult::NoSocket;
    }
    return c->send(bytes, length);
}

void SocketSet::closeConnection(uint32_t address) {
    // Only the first connection with the address is closed; the list holds at most one per
    // address.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->address() == address) {
            auto keep = *it;  // the connection may be closing from inside its own notification
            m_connections.erase(it);
            keep->close();
            return;
        }
    }
}

void SocketSet::closeAllConnections() {
    // Moving the list out first leaves m_connections empty while each close runs, so any code that
    // runs during a close finds no connections and cannot change the vector being walked.
    auto connections = std::move(m_connections);
    // A moved-from vector is only valid with unspecified contents; clear() makes it surely empty.
    m_connections.clear();
    for (auto& c : connections)
        c->close();
}

}  // namespace pellux
