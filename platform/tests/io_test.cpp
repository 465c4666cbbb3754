#include "platform/io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::atomic<int> g_interruptions{0};

void countInterruption(int) {
    ++g_interruptions;
}

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// Reads until the other end is closed.
std::vector<uint8_t> readToEnd(int fd) {
    std::vector<uint8_t> all;
    uint8_t chunk[1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return all;
        all.insert(all.end(), chunk, chunk + n);
    }
}

// A writer blocked on a full pipe is interrupted by a signal after every chunk the reader
// takes, without SA_RESTART: each write then returns short or fails with EINTR, and the
// loop has to carry on from the right byte.
TEST(WriteAll, SignalsAndShortWritesLoseAndRepeatNothing) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);

    const std::vector<uint8_t> sent = pattern(1 << 20);
    std::atomic<bool> done{false};
    platform::WriteResult result;
    std::thread writer([&] {
        result = platform::writeAll(pipeFds[1], sent.data(), sent.size());
        done = true;
        ::close(pipeFds[1]);
    });
    std::vector<uint8_t> received;
    uint8_t chunk[512];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        received.insert(received.end(), chunk, chunk + n);
        if (!done)
            pthread_kill(writer.native_handle(), SIGUSR1);
    }
    writer.join();
    ::close(pipeFds[0]);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(result);
    EXPECT_EQ(result.written, sent.size());
    EXPECT_GT(g_interruptions.load(), 0);
    EXPECT_TRUE(received == sent) << "received " << received.size() << " bytes";
}

class SendAll : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        m_sender = fds[0];
        m_peer = fds[1];
    }
    void TearDown() override {
        if (m_sender >= 0)
            ::close(m_sender);
        if (m_peer >= 0)
            ::close(m_peer);
    }
    int m_sender = -1;
    int m_peer = -1;
};

// A full non-blocking socket stops the loop with EAGAIN and says how far it got, so that the
// caller can send exactly the rest later.
TEST_F(SendAll, FullSocketReportsHowFarItGot) {
    const std::vector<uint8_t> sent = pattern(4 << 20);
    const platform::WriteResult first = platform::sendAll(m_sender, sent.data(), sent.size());
    EXPECT_EQ(first.error, EAGAIN);
    ASSERT_GT(first.written, 0u);
    ASSERT_LT(first.written, sent.size());

    std::thread reader([this, &sent] {
        const int blocking = fcntl(m_peer, F_GETFL) & ~O_NONBLOCK;
        fcntl(m_peer, F_SETFL, blocking);
        EXPECT_TRUE(readToEnd(m_peer) == sent);
    });
    const int blocking = fcntl(m_sender, F_GETFL) & ~O_NONBLOCK;
    ASSERT_EQ(fcntl(m_sender, F_SETFL, blocking), 0);
    const platform::WriteResult rest =
        platform::sendAll(m_sender, sent.data() + first.written, sent.size() - first.written);
    EXPECT_TRUE(rest);
    EXPECT_EQ(rest.written, sent.size() - first.written);
    ::close(m_sender);
    m_sender = -1;
    reader.join();
}

// A peer that has gone away is an error to handle, not a signal that ends the process.
TEST_F(SendAll, GonePeerIsAnErrorNotASignal) {
    ::close(m_peer);
    m_peer = -1;
    const uint8_t byte = 1;
    const platform::WriteResult result = platform::sendAll(m_sender, &byte, 1);
    EXPECT_EQ(result.error, EPIPE);
    EXPECT_EQ(result.written, 0u);
}

}  // namespace
