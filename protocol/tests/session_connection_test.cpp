#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/timer_service.h"
#include "protocol/session_connection.h"

namespace pellux {
namespace {

constexpr uint32_t kScanner = 0xC0000265;  // 192.0.2.101

std::vector<uint8_t> message(size_t body, uint8_t fill) {
    std::vector<uint8_t> m = {0x03,
                              0x01,
                              0x01,
                              0x02,
                              uint8_t(body >> 24),
                              uint8_t(body >> 16),
                              uint8_t(body >> 8),
                              uint8_t(body)};
    for (size_t i = 0; i < body; ++i)
        m.push_back(uint8_t(fill + i));
    return m;
}

void writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ASSERT_GT(n, 0) << errno;
        at += size_t(n);
    }
}

// One end of a socketpair as the scanner, the other adopted as a session connection.
class SessionConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        scanner = fds[0];
        SessionConnection::Callbacks callbacks;
        callbacks.failedNow = [this](uint64_t, uint32_t a, int e) { failedNow.push_back({a, e}); };
        callbacks.failedLater = [this](uint64_t id, uint32_t a, int e) {
            failedLater.push_back({a, e});
            failedIds.push_back(id);
        };
        callbacks.messageReady = [this](uint64_t id, uint32_t a) {
            EXPECT_EQ(id, connection->id());
            EXPECT_EQ(a, kScanner);
            ++ready;
        };
        connection = SessionConnection::adopt(fds[1], kScanner, callbacks);
    }
    void TearDown() override {
        connection.reset();
        if (scanner >= 0)
            ::close(scanner);
    }
    // A new connection and scanner end, with nothing recorded.
    void restart() {
        TearDown();
        scanner = -1;
        failedNow.clear();
        failedLater.clear();
        failedIds.clear();
        ready = 0;
        SetUp();
    }
    // Lets the connection see everything written so far.
    void settle() {
        for (int i = 0; i < 5; ++i)
            platform::processEvents();
    }
    std::vector<uint8_t> take() {
        auto span = connection->peekMessage();
        std::vector<uint8_t> bytes(span.begin(), span.end());
        connection->releaseMessage();
        return bytes;
    }

    int scanner = -1;
    std::shared_ptr<SessionConnection> connection;
    std::vector<std::pair<uint32_t, int>> failedNow, failedLater;
    std::vector<uint64_t> failedIds;
    int ready = 0;
};

// A scanner sends its next message as soon as the last one was handled (and answered): what
// arrives meanwhile is read and handled in the same pass of the event loop, in order, but only
// for a few milliseconds, so that the loop's other work is not held up by a long scan.
TEST(SessionConnectionPingPong, MessagesSentInReplyAreHandledInOnePassForABoundedTime) {
    platform::ScopedVirtualClock clock;  // each message takes a millisecond to handle
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int scanner = fds[0];
    constexpr size_t kMessages = 100;
    std::shared_ptr<SessionConnection> connection;
    std::vector<uint8_t> handled;  // each message's first body byte
    SessionConnection::Callbacks callbacks;
    callbacks.messageReady = [&](uint64_t, uint32_t) {
        // As the manager: the message is taken by a posted task, which the scanner answers.
        platform::postTask([&] {
            const auto m = connection->peekMessage();
            ASSERT_EQ(m.size(), 18u);
            handled.push_back(m[8]);
            connection->releaseMessage();
            platform::sleepMs(1);
            if (handled.size() < kMessages)
                writeAll(scanner, message(10, uint8_t(handled.size())));
        });
    };
    connection = SessionConnection::adopt(fds[1], kScanner, callbacks);
    writeAll(scanner, message(10, 0));
    std::vector<size_t> afterPass;
    while (handled.size() < kMessages && afterPass.size() < 200) {
        platform::processEvents();
        afterPass.push_back(handled.size());
    }
    ASSERT_EQ(handled.size(), kMessages);
    for (size_t i = 0; i < kMessages; ++i)
        ASSERT_EQ(handled[i], uint8_t(i));
    EXPECT_GT(afterPass.front(), 1u);         // several in the first pass
    EXPECT_LT(afterPass.front(), kMessages);  // but not all of them
    EXPECT_GT(afterPass.size(), 2u);
    connection.reset();
    ::close(scanner);
}

TEST_F(SessionConnectionTest, MessageSplitIntoManySmallWritesIsDeliveredOnceComplete) {
    std::vector<uint8_t> m = message(300, 7);
    // The header one byte at a time, the body in uneven pieces.
    size_t cuts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 50, 51, 200, m.size()};
    size_t from = 0;
    for (size_t to : cuts) {
        writeAll(scanner, std::vector<uint8_t>(m.begin() + from, m.begin() + to));
        from = to;
        settle();
        if (to < m.size()) {
            EXPECT_EQ(ready, 0) << "after " << to << " bytes";
        }
    }
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(take(), m);
    EXPECT_TRUE(failedLater.empty());
}

TEST_F(SessionConnectionTest, SeveralMessagesInOneWriteArriveInOrder) {
    std::vector<uint8_t> a = message(0, 0), b = message(20, 1), c = message(5, 2);
    std::vector<uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    writeAll(scanner, all);
    settle();
    ASSERT_EQ(ready, 3);
    EXPECT_EQ(take(), a);
    EXPECT_EQ(take(), b);
    EXPECT_EQ(take(), c);
    EXPECT_TRUE(connection->peekMessage().empty());
}

// The next header is read together with the end of a message: however the stream is cut,
// every message arrives whole and in order, a header-only message read ahead is delivered
// without waiting for more bytes, and a refused header read ahead fails the connection only
// after the message before it.
TEST_F(SessionConnectionTest, HeadersReadAheadWithTheEndOfAMessageFrameEveryCut) {
    const std::vector<std::vector<uint8_t>> messages = {
        message(30, 1), message(0, 0), message(0, 0), message(3, 2), message(9, 3), message(0, 0)};
    std::vector<uint8_t> stream;
    for (const auto& m : messages)
        stream.insert(stream.end(), m.begin(), m.end());
    for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(13),
                         size_t(38), size_t(39), size_t(45), stream.size()}) {
        SCOPED_TRACE(piece);
        restart();
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t end = std::min(stream.size(), at + piece);
            writeAll(scanner, std::vector<uint8_t>(stream.begin() + at, stream.begin() + end));
            settle();
        }
        ASSERT_EQ(ready, int(messages.size()));
        for (const auto& m : messages)
            EXPECT_EQ(take(), m);
        EXPECT_TRUE(failedLater.empty());
    }

    restart();
    std::vector<uint8_t> both = message(10, 4);
    const std::vector<uint8_t> refused = {0x03, 0x01, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    both.insert(both.end(), refused.begin(), refused.end());
    writeAll(scanner, both);
    settle();
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(failedLater.size(), 1u);
    EXPECT_EQ(failedLater[0].second, EMSGSIZE);
    EXPECT_EQ(take(), message(10, 4));
}

TEST_F(SessionConnectionTest, LargestMessageThatFitsASlotIsAccepted) {
    std::vector<uint8_t> m = message(SessionConnection::kSlotSize - 8, 3);
    writeAll(scanner, m);
    ASSERT_TRUE(platform::runUntil([&] { return ready == 1; }, 5000));
    EXPECT_EQ(take(), m);
}

TEST_F(SessionConnectionTest, OversizedAnnouncementClosesTheConnectionAsFailed) {
    for (size_t body : {SessionConnection::kSlotSize - 7, size_t(0xFFFFFFFF)}) {
        SCOPED_TRACE(body);
        TearDown();
        SetUp();
        std::vector<uint8_t> header = message(0, 0);
        header[4] = uint8_t(body >> 24);
        header[5] = uint8_t(body >> 16);
        header[6] = uint8_t(body >> 8);
        header[7] = uint8_t(body);
        writeAll(scanner, header);
        // Whatever follows must not be written anywhere.
        writeAll(scanner, std::vector<uint8_t>(4000, 0xAA));
        settle();
        EXPECT_EQ(ready, 0);
        ASSERT_EQ(failedLater.size(), 1u);
        EXPECT_EQ(failedLater[0], std::make_pair(kScanner, int(EMSGSIZE)));
        EXPECT_FALSE(connection->hasSocket());
        failedLater.clear();
    }
}

TEST_F(SessionConnectionTest, NineWaitingMessagesNeverOverwriteAWaitingSlot) {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> all;
    for (int i = 0; i < 10; ++i) {
        sent.push_back(message(1000, uint8_t(i * 16)));
        all.insert(all.end(), sent.back().begin(), sent.back().end());
    }
    writeAll(scanner, all);
    settle();
    // Eight slots hold eight waiting messages; the rest stays in the socket.
    EXPECT_EQ(ready, 8);
    EXPECT_EQ(connection->waitingMessages(), 8u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(take(), sent[size_t(i)]) << i;
        settle();
    }
    EXPECT_EQ(ready, 10);
    EXPECT_TRUE(failedLater.empty());
}

TEST_F(SessionConnectionTest, ReceiveMemoryIsTakenSlotBySlotAsMessagesArrive) {
    EXPECT_EQ(connection->allocatedSlots(), 0u);
    std::vector<uint8_t> m = message(10, 1);
    writeAll(scanner, m);
    settle();
    EXPECT_EQ(connection->allocatedSlots(), 1u);
    take();
    // Each message taken before the next arrives: the same slot serves them all.
    for (int i = 0; i < 12; ++i) {
        writeAll(scanner, m);
        settle();
        EXPECT_EQ(take(), m);
    }
    EXPECT_EQ(connection->allocatedSlots(), 1u);
    // Messages left waiting take further slots, one each, and no more than there are.
    for (size_t waiting = 1; waiting <= SessionConnection::kSlotCount + 2; ++waiting) {
        writeAll(scanner, m);
        settle();
        EXPECT_EQ(connection->allocatedSlots(), std::min(waiting, SessionConnection::kSlotCount));
    }
    for (size_t i = 0; i < SessionConnection::kSlotCount + 2; ++i) {
        EXPECT_EQ(take(), m) << i;
        settle();
    }
    EXPECT_TRUE(connection->peekMessage().empty());
    EXPECT_EQ(connection->allocatedSlots(), SessionConnection::kSlotCount);
}

TEST_F(SessionConnectionTest, CloseHalfwayThroughAMessageIsQuiet) {
    std::vector<uint8_t> m = message(100, 1);
    writeAll(scanner, std::vector<uint8_t>(m.begin(), m.begin() + 50));
    settle();
    ::close(scanner);
    scanner = -1;
    settle();
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(failedLater.empty());
    EXPECT_TRUE(failedNow.empty());
    EXPECT_FALSE(connection->hasSocket());
    EXPECT_EQ(connection->send(m.data(), 20), SessionConnection::SendResult::NoSocket);
}

TEST_F(SessionConnectionTest, CloseBetweenMessagesIsReportedAfterTheMessagesBefore) {
    std::vector<uint8_t> m = message(10, 1);
    writeAll(scanner, m);
    ::close(scanner);
    scanner = -1;
    settle();
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(failedLater.size(), 1u);
    EXPECT_EQ(failedLater[0].second, 0);
    // The report names this connection: by the time it is handled the scanner may have
    // another.
    EXPECT_EQ(failedIds, std::vector<uint64_t>{connection->id()});
    // The message received before the close is still there to handle.
    EXPECT_EQ(take(), m);
}

TEST_F(SessionConnectionTest, SendFinishesAPendingMessageWhenTheSocketDrains) {
    int small = 4096;
    ASSERT_EQ(setsockopt(scanner, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    // Fill the pipe from the connection's side until it would block.
    std::vector<uint8_t> filler(1000, 0x55);
    size_t filled = 0;
    for (;;) {
        auto r = connection->send(filler.data(), filler.size());
        if (r == SessionConnection::SendResult::Pending)
            break;
        ASSERT_EQ(r, SessionConnection::SendResult::Sent);
        filled += filler.size();
        ASSERT_LT(filled, size_t(64) << 20);
    }
    // Read everything the scanner gets; the pending rest goes out on ready-to-send.
    size_t total = filled + filler.size();
    size_t got = 0;
    uint8_t buffer[65536];
    ASSERT_TRUE(platform::runUntil(
        [&] {
            ssize_t n = ::recv(scanner, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                got += size_t(n);
            return got == total;
        },
        10000));
    EXPECT_TRUE(failedNow.empty());
    // And the next message goes straight out.
    std::vector<uint8_t> m = message(64, 9);
    EXPECT_EQ(connection->send(m.data(), m.size()), SessionConnection::SendResult::Sent);
    ssize_t n = ::recv(scanner, buffer, sizeof buffer, 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), m);
}

TEST_F(SessionConnectionTest, SendToAGonePeerIsReportedAtOnce) {
    ::close(scanner);
    scanner = -1;
    std::vector<uint8_t> m = message(64, 9);
    auto r = connection->send(m.data(), m.size());
    EXPECT_EQ(r, SessionConnection::SendResult::Failed);
    ASSERT_EQ(failedNow.size(), 1u);
    EXPECT_EQ(failedNow[0], std::make_pair(kScanner, int(EPIPE)));
}

}  // namespace
}  // namespace pellux
