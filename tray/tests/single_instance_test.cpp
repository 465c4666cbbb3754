/*
 * Tests SingleInstance, the named local socket by which a later start hands a command to a running
 * copy. notifyRunning returns false when nobody listens and true once the command reached a
 * listener. listen serves the name and passes accepted commands to its callback from the event
 * loop, so the tests turn the loop with runUntil. The tests also show that a leftover file at the
 * name does not block the first start, that only kOpen is accepted, and how defaultName is built.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include "platform/event_loop.h"
#include "tray/single_instance.h"

namespace pellux::testing {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Inside the temporary folder, so no test meets a real running copy.
    std::string name() const { return m_dir.path().toStdString() + "/instance"; }
    QTemporaryDir m_dir;
};

constexpr uint32_t kOpen = 32774;

TEST_F(SingleInstanceTest, LaterStartHandsOverOpen) {
    SingleInstance first(name());
    // No listener yet, so this start counts as the first.
    EXPECT_FALSE(first.notifyRunning(kOpen));
    std::vector<uint32_t> received;
    // listen is called only after notifyRunning has returned false, as a first start would do.
    ASSERT_TRUE(first.listen(kOpen, [&](uint32_t command) { received.push_back(command); }));

    SingleInstance second(name());
    EXPECT_TRUE(second.notifyRunning(kOpen));
    EXPECT_TRUE(platform::runUntil([&] { return !received.empty(); }, 10000));
    EXPECT_EQ(received, std::vector<uint32_t>{kOpen});
}

TEST_F(SingleInstanceTest, StaleSocketFileDoesNotBlockTheFirstStart) {
    // A copy that died leaves its socket file but no listener; the next one takes the name.
    QFile leftOver(QString::fromStdString(name()));
    // A plain file at the socket path.
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    SingleInstance next(name());
    EXPECT_FALSE(next.notifyRunning(kOpen));
    // A null callback is accepted here.
    EXPECT_TRUE(next.listen(kOpen, nullptr));
}

TEST_F(SingleInstanceTest, OnlyTheOpenCommandIsTaken) {
    SingleInstance first(name());
    std::vector<uint32_t> received;
    ASSERT_TRUE(first.listen(kOpen, [&](uint32_t command) { received.push_back(command); }));
    // Another number, a non-number, 64 digits that cannot fit in 32 bits, and an empty line: none
    // of them reaches the callback.
    for (const QByteArray& junk :
         {QByteArray("57665\n"), QByteArray("x\n"), QByteArray(64, '1'), QByteArray("\n")}) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(name()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(junk);
        socket.flush();
        // The server hangs up once it has judged the request.
        EXPECT_TRUE(platform::runUntil(
            [&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000))
            << junk.toStdString();
    }
    EXPECT_TRUE(received.empty());
    // The server still accepts a valid command after the junk.
    EXPECT_TRUE(SingleInstance(name()).notifyRunning(kOpen));
    EXPECT_TRUE(platform::runUntil([&] { return !received.empty(); }, 10000));
}

TEST(SingleInstanceNameTest, PrivateRuntimeFolderOrUserId) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv calls below may change the memory that saved points to.
    const std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(SingleInstance::defaultName(), "/run/user/1234/PXCSysTrayUI_TALIX");
    unsetenv("XDG_RUNTIME_DIR");
    // Without a runtime folder, the user id keeps different users' names apart.
    EXPECT_EQ(SingleInstance::defaultName(), "PXCSysTrayUI_TALIX-" + std::to_string(getuid()));
    if (saved)
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
}

}  // namespace
}  // namespace pellux::testing
