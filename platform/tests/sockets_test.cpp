/*
 * Checks the platform socket helpers on real loopback and Unix sockets: opening with close-on-exec
 * and optional non-blocking mode, binding to address text, receiving datagrams with their full
 * length, sender and arrival interface, non-blocking connect and its outcome, peer credentials,
 * receiving into two buffers, and finding exports in shared libraries. The helpers return a result
 * that tests true on success, with the payload in value and an error number in error. The Socket
 * struct opens one socket and closes it when the test ends.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/shared_library.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

sockaddr_in loopback(uint16_t port) {
    return platform::ipv4Address(kLoopback, port);
}

// A socket that closes itself at the end of a test.
struct Socket {
    explicit Socket(int type, platform::SocketMode mode = platform::SocketMode::NonBlocking) {
        const auto opened = platform::openSocket(AF_INET, type, 0, mode);
        // A failed open is a non-fatal failure that prints the error number.
        EXPECT_TRUE(opened) << opened.error;
        fd = opened.value;
    }
    ~Socket() { platform::closeSocket(fd); }
    // Reads the port the kernel picked when the socket was bound to port 0, turned from network
    // order into host order.
    uint16_t port() const { return ntohs(platform::localAddress<sockaddr_in>(fd).value.sin_port); }
    int fd = -1;
};

TEST(Sockets, AlwaysCloseOnExecNonBlockingOnlyWhenAsked) {
    for (const auto mode : {platform::SocketMode::Blocking, platform::SocketMode::NonBlocking}) {
        Socket socket(SOCK_DGRAM, mode);
        // Close-on-exec is expected in both modes; O_NONBLOCK only in NonBlocking mode.
        EXPECT_NE(fcntl(socket.fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ((fcntl(socket.fd, F_GETFL) & O_NONBLOCK) != 0,
                  mode == platform::SocketMode::NonBlocking);
    }
}

TEST(Sockets, BindsToTheAddressTextOrSaysWhyNot) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"", 0},
        {"127.0.0.1", 0},
        {"127.0.0.1 ", EINVAL},
        {"not an address", EINVAL},
        {"192.0.2.1", EADDRNOTAVAIL},  // documentation address: no interface holds it
    };
    // Empty text binds without error, a trailing space makes the text invalid instead of being
    // trimmed, and an address that parses but no interface holds fails with EADDRNOTAVAIL.
    for (const Case& c : cases) {
        Socket socket(SOCK_DGRAM);
        EXPECT_EQ(platform::bindIpv4(socket.fd, c.text, 0).error, c.error) << c.text;
    }
}

// A datagram larger than the buffer reports its whole length (so the caller can refuse it),
// its sender and the interface it came in on.
TEST(Sockets, ReceivedDatagramSaysItsLengthSenderAndInterface) {
    Socket receiver(SOCK_DGRAM);
    // Turned on before the datagram below is sent, so that its arrival interface index can be
    // reported.
    ASSERT_TRUE(platform::reportArrivalInterface(receiver.fd));
    ASSERT_TRUE(platform::bindIpv4(receiver.fd, "127.0.0.1", 0));
    Socket sender(SOCK_DGRAM);
    const std::vector<uint8_t> datagram(100, 0x5A);
    const auto sent = platform::sendTo(sender.fd, datagram, loopback(receiver.port()));
    ASSERT_TRUE(sent) << sent.error;
    EXPECT_EQ(sent.value, datagram.size());

    const auto waiting = platform::bytesWaiting(receiver.fd);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting.value, datagram.size());
    std::vector<uint8_t> small(10);
    // The buffer holds 10 bytes but length comes back as 100, so a length above the buffer size
    // tells the caller the datagram was cut.
    const auto got = platform::receiveDatagram(receiver.fd, small);
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.value.length, datagram.size());
    EXPECT_EQ(got.value.sender, kLoopback);
    EXPECT_EQ(got.value.interface, int(if_nametoindex("lo")));

    // The other 90 bytes of a cut datagram are dropped, so the next receive finds nothing and the
    // non-blocking socket gives EAGAIN.
    const auto nothing = platform::receiveDatagram(receiver.fd, small);
    EXPECT_EQ(nothing.error, EAGAIN);
}

// The session connection's path: connect returns at once, the socket turns writable, and the
// outcome says whether the connection was made.
TEST(Sockets, ConnectOutcomeReportsARefusal) {
    uint16_t closedPort = 0;
    {
        // A socket bound to a free port and then closed leaves a port with no listener, so a
        // connect to it is refused.
        Socket probe(SOCK_STREAM);
        ASSERT_TRUE(platform::bindIpv4(probe.fd, "127.0.0.1", 0));
        closedPort = probe.port();
    }
    Socket refused(SOCK_STREAM);
    const auto started = platform::connectTo(refused.fd, loopback(closedPort));
    // Loopback may refuse at once or only once the socket turns writable.
    int refusal = started.error;
    // With EINPROGRESS the answer comes later: wait up to 5000 ms for the socket to turn writable,
    // then connectOutcome gives the error number of the connect, 0 on success.
    if (refusal == EINPROGRESS) {
        ASSERT_TRUE(platform::waitWritable(refused.fd, 5000));
        const auto outcome = platform::connectOutcome(refused.fd);
        ASSERT_TRUE(outcome);
        refusal = outcome.value;
    }
    EXPECT_EQ(refusal, ECONNREFUSED);

    Socket listener(SOCK_STREAM);
    ASSERT_TRUE(platform::bindIpv4(listener.fd, "127.0.0.1", 0));
    // Without listen the connect below would be refused; a backlog of 1 is enough for the single
    // client.
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    Socket client(SOCK_STREAM);
    const auto connecting = platform::connectTo(client.fd, loopback(listener.port()));
    // Either an immediate success or EINPROGRESS is accepted; in both cases the socket turns
    // writable and the outcome is 0.
    ASSERT_TRUE(connecting || connecting.error == EINPROGRESS) << connecting.error;
    ASSERT_TRUE(platform::waitWritable(client.fd, 5000));
    const auto outcome = platform::connectOutcome(client.fd);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value, 0);
}

TEST(Sockets, PeerOfALocalSocketIsThisUser) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const auto peer = platform::peerUser(fds[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer.value, getuid());
    platform::closeSocket(fds[0]);
    platform::closeSocket(fds[1]);
    // No descriptor with this number is open in the test, so peerUser fails with EBADF.
    EXPECT_EQ(platform::peerUser(99999).error, EBADF);
}

// One receive fills the first buffer, then the second; an empty second buffer takes nothing
// more; an empty non-blocking socket says so.
TEST(Sockets, ReceiveIntoFillsTheFirstBufferThenTheSecond) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(::write(fds[0], bytes, sizeof bytes), ssize_t(sizeof bytes));
    std::vector<uint8_t> first(8), then(8);
    // Twelve bytes into 8 plus 8: the first buffer takes 1 to 8, the second takes 9 to 12, and its
    // last four bytes keep the zeros they were built with.
    auto got = platform::receiveInto(fds[1], first, then);
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value, 12u);
    EXPECT_EQ(first, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(then, (std::vector<uint8_t>{9, 10, 11, 12, 0, 0, 0, 0}));

    ASSERT_EQ(::write(fds[0], bytes, sizeof bytes), ssize_t(sizeof bytes));
    // With an empty second buffer only 5 bytes are taken; the other 7 stay queued and the receive
    // below reads them.
    got = platform::receiveInto(fds[1], std::span<uint8_t>(first).first(5), {});
    ASSERT_TRUE(got);
    EXPECT_EQ(got.value, 5u);
    EXPECT_EQ(platform::receive(fds[1], then, 0).value, 7u);
    // Both buffers have room, but nothing is queued, so the non-blocking socket gives EAGAIN.
    EXPECT_EQ(platform::receiveInto(fds[1], first, then).error, EAGAIN);
    platform::closeSocket(fds[0]);
    platform::closeSocket(fds[1]);
}

TEST(SharedLibrary, FindsExportsAndSaysWhyALoadFailed) {
    const auto libc = platform::SharedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc) << libc.error();
    const auto length = libc.function<size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    // A name the library does not export gives a null function pointer instead of an error.
    EXPECT_EQ(libc.function<void (*)()>("noSuchExport"), nullptr);

    const auto missing = platform::SharedLibrary::open("/nonexistent/libnothing.so");
    EXPECT_FALSE(missing);
    // The load error text names the path that could not be loaded.
    EXPECT_NE(missing.error().find("/nonexistent/libnothing.so"), std::string::npos)
        << missing.error();
}

}  // namespace
