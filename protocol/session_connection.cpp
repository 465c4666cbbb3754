#include "session_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/records.h"
#include "platform/event_loop.h"
#include "platform/io.h"
#include "platform/log.h"
#include "platform/sockets.h"
#include "platform/timer_service.h"
#include "protocol/message_format.h"
#include "protocol/socket_errors.h"
#include "protocol/socket_util.h"

namespace pellux {

namespace {
// One notification handles at most this many receives so that a fast sender cannot starve
// the event loop; the notifier fires again while data is waiting.
constexpr int kReceivesPerNotification = 64;
// Messages read and handled in one wake-up of the event loop, at most, and the time they may
// take (see watch()); the count also bounds it when the clock stands still (tests).
constexpr int kMessagesPerNotification = 1000;
constexpr uint64_t kNotificationBudgetMs = 10;

void log(const char* line) {
    platform::debugOut(platform::LogCategory::Protocol, line);
}
}  // namespace

uint64_t SessionConnection::s_nextId = 1;

SessionConnection::SessionConnection() : m_id(s_nextId++) {}

size_t SessionConnection::allocatedSlots() const {
    size_t n = 0;
    for (const auto& slot : m_slotMemory)
        n += slot ? 1 : 0;
    return n;
}

SessionConnection::~SessionConnection() {
    close();
}

std::shared_ptr<SessionConnection> SessionConnection::connect(uint32_t address,
                                                              const std::string& localText,
                                                              uint16_t port, Callbacks callbacks,
                                                              int* error) {
    const auto opened =
        platform::openSocket(AF_INET, SOCK_STREAM, 0, platform::SocketMode::NonBlocking);
    if (!opened) {
        *error = opened.error;
        return nullptr;
    }
    int fd = opened.value;
    const auto bound = platform::bindIpv4(fd, localText, 0);
    if (!bound) {
        platform::closeSocket(fd);
        *error = bound.error;
        return nullptr;
    }
    // Every response is one small, complete message the scanner is waiting for. Without this,
    // a response sent while the previous one is still unacknowledged would wait for the
    // scanner's delayed acknowledgement (tens of milliseconds) whenever it keeps several
    // blocks in flight. Without it the session is slower, not wrong, so it goes on.
    if (const auto noDelay = platform::sendWithoutDelay(fd); !noDelay)
        platform::debugf(platform::LogCategory::Protocol, "TCP_NODELAY not set (code=%d)\n",
                         noDelay.error);
    std::shared_ptr<SessionConnection> c(new SessionConnection());
    c->m_fd = fd;
    c->m_address = address;
    c->m_addressText = addressToText(address);
    c->m_callbacks = std::move(callbacks);
    c->m_connecting = true;
    c->watch();
    const auto connecting = platform::connectTo(fd, socketAddress(address, port));
    if (!connecting && connecting.error != EINPROGRESS) {
        // An immediate failure is reported like a failed completion, after the request that
        // asked for the connection has returned.
        const int err = connecting.error;
        if (isFatalConnectError(err) && c->m_callbacks.failedLater)
            c->m_callbacks.failedLater(c->m_id, address, err);
        c->close();
    }
    return c;
}

std::shared_ptr<SessionConnection> SessionConnection::adopt(int fd, uint32_t address,
                                                            Callbacks callbacks) {
    std::shared_ptr<SessionConnection> c(new SessionConnection());
    if (const auto nonBlocking = platform::setNonBlocking(fd); !nonBlocking)
        platform::debugf(platform::LogCategory::Protocol,
                         "Adopted socket stays blocking (code=%d)\n", nonBlocking.error);
    c->m_fd = fd;
    c->m_address = address;
    c->m_addressText = addressToText(address);
    c->m_callbacks = std::move(callbacks);
    c->watch();
    return c;
}

void SessionConnection::watch() {
    // The callbacks hold the connection alive while they run: the manager may discard it
    // from inside an event.
    std::weak_ptr<SessionConnection> weak = shared_from_this();
    m_readNotifier = std::make_unique<platform::SocketNotifier>(
        m_fd, platform::SocketNotifier::Kind::Read, [weak] {
            // A scanner sends its next message as soon as it has the answer to the last one,
            // which goes out while the message is handled. So once what was read has been
            // handled, whatever arrived meanwhile is read and handled here, without another
            // pass of the event loop (a poll of every socket and timer and a dispatch per
            // message); after a few milliseconds the loop's other work (painting the windows,
            // timers, other scanners) gets its turn.
            const uint64_t start = platform::nowMs();
            for (int round = 0; round < kMessagesPerNotification &&
                                platform::nowMs() - start < kNotificationBudgetMs;
                 ++round) {
                auto self = weak.lock();
                if (!self)
                    return;
                const uint64_t before = self->m_completed;
                self->onReadable();
                if (self->m_completed == before)
                    return;
                self.reset();  // handling may discard the connection
                platform::runPostedTasks();
            }
        });
    m_writeNotifier = std::make_unique<platform::SocketNotifier>(
        m_fd, platform::SocketNotifier::Kind::Write, [weak] {
            if (auto self = weak.lock())
                self->onWritable();
        });
    m_writeNotifier->setEnabled(m_connecting);
}

void SessionConnection::close() {
    m_readNotifier.reset();
    m_writeNotifier.reset();
    platform::shutdownAndClose(m_fd);
    m_pending = m_sent = 0;
    m_connecting = false;
}

std::span<const uint8_t> SessionConnection::peekMessage() const {
    if (m_waiting.empty())
        return {};
    const Descriptor& d = m_descriptors[m_waiting.front()];
    return {d.bytes, d.length};
}

void SessionConnection::chooseNextSlot() {
    // The lowest free slot: a scanner that waits for every answer finds its message taken
    // before the next arrives, and one slot, warm in the cache, serves the whole scan.
    for (size_t i = 0; i < kSlotCount; ++i) {
        if (!m_descriptors[i].waiting && !(m_expected != 0 && i == m_current)) {
            m_slotIndex = i;
            return;
        }
    }
    // Every other slot holds a waiting message: pointing at one of them stops the reading.
    m_slotIndex = m_waiting.front();
}

void SessionConnection::releaseMessage() {
    if (m_waiting.empty())
        return;
    m_descriptors[m_waiting.front()].waiting = false;
    m_waiting.pop_front();
    chooseNextSlot();
    // Reading may have stopped because every slot held a waiting message.
    if (m_readNotifier && !m_readNotifier->isEnabled())
        m_readNotifier->setEnabled(true);
}

void SessionConnection::onReadable() {
    for (int i = 0; i < kReceivesPerNotification; ++i) {
        if (!receiveOnce())
            return;
    }
}

bool SessionConnection::receiveOnce() {
    if (m_fd < 0)
        return false;
    // All eight slots hold messages not yet handled: a slot is never overwritten while its
    // message waits, so stop reading until the manager takes one (TCP holds the rest back
    // meanwhile).
    if (m_expected == 0 && m_received == 0 && m_descriptors[m_slotIndex].waiting) {
        m_readNotifier->setEnabled(false);
        return false;
    }
    std::span<uint8_t> first, then;
    if (m_expected == 0) {
        // The header goes aside until it is complete: only then is a slot's memory needed.
        first = {m_header.data() + m_received, kHeaderSize - m_received};
    } else {
        first = {m_descriptors[m_current].bytes + m_received, m_expected - m_received};
        // The next message's header is taken with the end of this one when its slot is free:
        // one receive per message instead of two.
        if (!m_descriptors[m_slotIndex].waiting)
            then = {m_header.data(), kHeaderSize};
    }
    const size_t want = first.size() + then.size();
    const auto received = platform::receiveInto(m_fd, first, then);
    if (!received) {
        if (received.error != EAGAIN && received.error != EWOULDBLOCK)
            failAfterReceive(received.error);
        return false;
    }
    const size_t n = received.value;
    if (n == 0) {
        // The scanner closed. Half-way through a message this ends the connection quietly;
        // the next response finds no socket. Between messages it is the close of the
        // connection, reported after the messages already received have been handled.
        bool midMessage = m_expected != 0 || m_received != 0;
        if (!midMessage && m_callbacks.failedLater)
            m_callbacks.failedLater(m_id, m_address, 0);
        close();
        return false;
    }
    // A short read left the socket empty: the notifier reports what arrives next, so no
    // further receive that would only find nothing.
    const bool drained = n < want;
    const size_t intoFirst = std::min(n, first.size());
    const size_t readAhead = n - intoFirst;
    m_received += intoFirst;
    if (m_expected == 0) {
        if (m_received < kHeaderSize)
            return !drained;
        if (!startMessage())
            return false;
    }
    if (m_received == m_expected) {
        completeMessage();
        m_received = readAhead;
        if (m_received == kHeaderSize) {
            if (!startMessage())
                return false;
            if (m_received == m_expected)
                completeMessage();  // a message of a header alone
        }
    }
    return !drained && m_fd >= 0;
}

bool SessionConnection::startMessage() {
    const uint64_t body = bodyLength(m_header.data());
    if (body + kHeaderSize > kSlotSize) {
        // The message cannot fit a slot; nothing after it can be framed, so the connection is
        // closed as failed.
        platform::debugf(
            platform::LogCategory::Protocol, "Session message of %llu bytes from %s refused\n",
            static_cast<unsigned long long>(body + kHeaderSize), m_addressText.c_str());
        failAfterReceive(EMSGSIZE);
        return false;
    }
    m_current = m_slotIndex;
    if (!m_slotMemory[m_current])
        m_slotMemory[m_current] = std::make_unique_for_overwrite<uint8_t[]>(kSlotSize);
    m_descriptors[m_current].bytes = m_slotMemory[m_current].get();
    std::memcpy(m_descriptors[m_current].bytes, m_header.data(), kHeaderSize);
    m_expected = size_t(body) + kHeaderSize;
    chooseNextSlot();
    m_descriptors[m_current].length = m_expected;
    return true;
}

void SessionConnection::completeMessage() {
    ++m_completed;
    m_descriptors[m_current].waiting = true;
    m_waiting.push_back(m_current);
    m_expected = 0;
    m_received = 0;
    if (m_callbacks.messageReady)
        m_callbacks.messageReady(m_id, m_address);
}

void SessionConnection::failAfterReceive(int error) {
    if (m_callbacks.failedLater)
        m_callbacks.failedLater(m_id, m_address, error);
    close();
}

void SessionConnection::onWritable() {
    if (m_fd < 0)
        return;
    if (m_connecting) {
        m_connecting = false;
        // A socket that cannot say how its connect went has failed with that error.
        const auto outcome = platform::connectOutcome(m_fd);
        const int error = outcome ? outcome.value : outcome.error;
        if (error != 0) {
            if (isFatalConnectError(error) && m_callbacks.failedNow)
                m_callbacks.failedNow(m_id, m_address, error);
            close();
            return;
        }
    }
    if (m_sent < m_pending) {
        log("CALL DoTcpSendbuff() in OnSend()\n");
        sendPending(true);
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

SessionConnection::SendResult SessionConnection::sendPending(bool fromNotification) {
    if (m_fd < 0)
        return SendResult::NoSocket;
    const platform::WriteResult sent =
        platform::sendAll(m_fd, m_sendBuffer.data() + m_sent, m_pending - m_sent);
    m_sent += sent.written;
    if (!sent) {
        const int error = sent.error;
        bool retry = error == EAGAIN || error == EWOULDBLOCK;
        if (fromNotification) {
            log("SOCKET_ERROR in OnSend()\n");
            // A broken socket would keep reporting itself writable; the receive side reports
            // the break.
            m_writeNotifier->setEnabled(retry);
            return retry ? SendResult::Pending : SendResult::Failed;
        }
        platform::debugf(platform::LogCategory::Protocol, "Socket Error on Sending (code=%d)\n",
                         error);
        if (isFatalSendError(error)) {
            if (m_callbacks.failedNow)
                m_callbacks.failedNow(m_id, m_address, error);
            return SendResult::Failed;
        }
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(true);
        return SendResult::Pending;
    }
    m_pending = m_sent = 0;
    if (m_writeNotifier && !m_connecting)
        m_writeNotifier->setEnabled(false);
    return SendResult::Sent;
}

SessionConnection::SendResult SessionConnection::send(const uint8_t* bytes, size_t length) {
    auto self = shared_from_this();  // a failure report may discard this connection
    if (m_fd < 0)
        return SendResult::NoSocket;
    if (length > m_sendBuffer.size())
        return SendResult::TooLarge;
    if (m_pending != 0) {
        log("Waiting 50ms to send response packet.\n");
        // Poll the socket directly: the wait must not depend on the event loop delivering
        // the ready-to-send notification.
        for (int round = 0; m_fd >= 0 && m_pending != 0 && round < kSendWaitRounds; ++round) {
            if (platform::waitWritable(m_fd, kSendWaitRoundMs))
                onWritable();
        }
        if (m_fd < 0)
            return SendResult::NoSocket;
        if (m_pending != 0) {
            // The scanner has stopped reading; the session cannot go on.
            if (m_callbacks.failedNow)
                m_callbacks.failedNow(m_id, m_address, ETIMEDOUT);
            return SendResult::Failed;
        }
    }
    std::memcpy(m_sendBuffer.data(), bytes, length);
    m_pending = length;
    m_sent = 0;
    return sendPending(false);
}

}  // namespace pellux
