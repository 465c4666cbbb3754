#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/datagram_socket.h"
#include "protocol/session_connection.h"

namespace pellux {

// The component's sockets: the request socket (replies come back to it), the trap socket on
// port 51125, and one session connection per scanner.
class SocketSet {
public:
    SocketSet(DatagramSocket::Received received, SessionConnection::Callbacks callbacks);
    ~SocketSet();

    // Opens both datagram sockets on the local address; a socket that cannot be created is
    // reported on the debug output and stays absent, the other one still opens.
    void openDatagramSockets(const std::string& localText);
    void closeDatagramSockets();
    // From the request socket to the scanner port of address (0 = broadcast).
    void sendDatagram(const uint8_t* bytes, size_t length, uint32_t address);

    DatagramSocket* requestSocket() const { return m_requestSocket.get(); }
    DatagramSocket* trapSocket() const { return m_trapSocket.get(); }
    bool isDatagramSocket(const void* socket) const;

    // A session needs one of the 32 session slots, so more connections than that serve no
    // scan; the limit keeps a flood of connection requests from using up descriptors.
    static constexpr size_t kMaxConnections = 32;

    // Opens a connection to the scanner unless one exists. At the limit, connections whose
    // socket is already gone make room; if none has, the new connection is refused.
    void openConnection(uint32_t address, const std::string& localText);
    SessionConnection* findConnection(uint32_t address) const;
    SessionConnection* findConnectionById(uint64_t id) const;
    // Sends on the scanner's connection; a connection without a socket is discarded and the
    // message dropped. Returns what became of the message.
    SessionConnection::SendResult sendOnConnection(uint32_t address, const uint8_t* bytes,
                                                   size_t length);
    void closeConnection(uint32_t address);
    void closeAllConnections();
    size_t connectionCount() const { return m_connections.size(); }

    // Tests put a connected socketpair end in place of a TCP connection.
    void adoptConnection(int fd, uint32_t address);
    // Tests choose the scanner port connections go to.
    void setScannerPortForTesting(uint16_t port) { m_scannerPort = port; }

private:
    DatagramSocket::Received m_received;
    SessionConnection::Callbacks m_callbacks;
    std::shared_ptr<DatagramSocket> m_requestSocket;
    std::shared_ptr<DatagramSocket> m_trapSocket;
    std::vector<std::shared_ptr<SessionConnection>> m_connections;
    uint16_t m_scannerPort;
};

}  // namespace pellux
