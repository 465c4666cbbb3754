/*
 * Keeps one copy of the tray program per user on a named local socket. A later start calls
 * notifyRunning, which connects, writes the command as decimal text followed by a line feed, waits
 * up to two seconds for each step and then disconnects. The first copy calls listen, which removes
 * any leftover socket file and hands every incoming connection to serve. serve drops peers of
 * another user, reads one short line, ends the connection, and calls the handler only when the
 * number equals the accepted command.
 */
#include "single_instance.h"

#include <unistd.h>
#include <cstdlib>

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/log.h"
#include "platform/sockets.h"

namespace pellux {

namespace {

using platform::LogCategory;

constexpr const char* kBaseName = "PXCSysTrayUI_TALIX";
constexpr int kConnectTimeoutMs = 2000;
// A command is a decimal number and a line feed; anything longer is not one of ours.
constexpr qint64 kMaxCommandBytes = 16;

// Compares the user that platform::peerUser reports for the socket's descriptor with this
// process's user id. A socket without a descriptor, or without an answer, counts as another user.
bool peerIsThisUser(const QLocalSocket* socket) {
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return false;
    const auto peer = platform::peerUser(fd);
    return peer && peer.value == getuid();
}

}  // namespace

SingleInstance::SingleInstance(std::string name) : m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

// Only an absolute XDG_RUNTIME_DIR is used. Otherwise the name carries the user id, for example
// "PXCSysTrayUI_TALIX-1000" for id 1000, and Qt decides where a name without a folder lives.
std::string SingleInstance::defaultName() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/" + kBaseName;
    return std::string(kBaseName) + "-" + std::to_string(getuid());
}

// Returns false when nothing accepts the connection or the write does not finish within the
// timeout, so the caller can become the listening copy itself.
bool SingleInstance::notifyRunning(uint32_t command) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_name));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(QByteArray::number(command) + '\n');
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool SingleInstance::listen(uint32_t accepted, CommandHandler handler) {
    m_accepted = accepted;
    m_handler = std::move(handler);
    m_server = std::make_unique<QLocalServer>();
    // UserAccessOption restricts access to the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(m_name);
    // Nobody answered, so a socket file left by a crashed copy is stale.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        platform::debugf(LogCategory::Tray, "cannot listen on %s: %s", m_name.c_str(),
                         m_server->errorString().toUtf8().constData());
        m_server.reset();
        return false;
    }
    // One newConnection signal can stand for several waiting clients, so the loop drains them all.
    QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    // This connection frees the socket whichever way its exchange ends, including the disconnect
    // that take() starts itself.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
        platform::debugOut(LogCategory::Tray, "start request from another user ignored");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Runs on each readyRead and once right away, because bytes may already have arrived. It waits
    // until a whole line or kMaxCommandBytes bytes are there, so a client that never sends a line
    // feed cannot make it wait forever.
    auto take = [this, socket] {
        if (!socket->canReadLine() && socket->bytesAvailable() < kMaxCommandBytes)
            return;
        const QByteArray line = socket->readLine(kMaxCommandBytes).trimmed();
        // The connection ends after one line, whether or not the line is valid, so each connection
        // carries at most one command.
        socket->disconnectFromServer();
        bool ok = false;
        const uint32_t command = line.toUInt(&ok);
        // Example: "3\n" is trimmed to "3" and read as 3, which reaches the handler only when
        // m_accepted is 3. Text such as "abc" fails the conversion.
        if (!ok || command != m_accepted) {
            platform::debugOut(LogCategory::Tray, "unknown start request ignored");
            return;
        }
        platform::debugf(LogCategory::Tray, "command %u from another start", command);
        if (m_handler)
            m_handler(command);
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
    take();
}

}  // namespace pellux
