/*
 * Starts a private dbus-daemon, registers a fake login1 service on it, and checks that a logind
 * notifier created for that bus address takes and releases a sleep delay inhibitor and turns
 * Manager, Session and PropertiesChanged signals into SessionSignals callbacks in the order they
 * were sent. FakeLogind answers Inhibit with the write end of a fresh pipe and every GetSession
 * call with one fixed session path. It keeps the pipe's read end, so the test can tell when the
 * notifier has closed its copy of the inhibitor descriptor.
 */
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>

#include "platform/event_loop.h"
#include "platform/session_notifier.h"

namespace platform {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// The path that every GetSession call is answered with; signals sent on it count as the notifier's
// own session.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// A stand-in for logind on a private bus: hands out inhibitor pipes and our session.
class FakeLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Only Inhibit and methods whose names begin with GetSession are answered; returning false
    // reports any other message as not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("Inhibit")) {
            // Kept so that the test can check what the notifier asked to inhibit and in which
            // mode.
            inhibitArgs = message.arguments();
            int fds[2];
            if (pipe(fds) != 0)
                return false;
            readEnd = fds[0];
            connection.send(
                message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
            // The reply's file descriptor holds its own duplicate, so after this close the
            // notifier's copy is the only write end left, and released() sees a hang-up once the
            // notifier closes it.
            close(fds[1]);
            return true;
        }
        // Any lookup whose name begins with GetSession, whether by session id or by process, gets
        // the same path.
        if (message.member().startsWith(QStringLiteral("GetSession"))) {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
            return true;
        }
        return false;
    }
    // True once every copy of the inhibitor's write end is closed.
    bool released() const {
        // A zero timeout makes this a check that does not wait. POLLHUP on a pipe's read end means
        // no write end is open any more, and a readEnd of -1 (no Inhibit yet) counts as not
        // released.
        pollfd p{readEnd, POLLIN, 0};
        return readEnd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }

    QVariantList inhibitArgs;
    int readEnd = -1;
};

class LogindNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // --print-address=1 makes the daemon write its bus address to standard output as one line,
        // which is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        // canReadLine turns true only as the event loop handles the process's output, so it is
        // polled through runUntil instead of being checked once.
        ASSERT_TRUE(runUntil([&] { return m_daemon.canReadLine(); }, 5000));
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // A named connection of its own acts as logind; the name lets TearDown disconnect it from
        // the bus.
        fakeBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("fake-logind")));
        ASSERT_TRUE(fakeBus->isConnected());
        ASSERT_TRUE(fakeBus->registerService(QStringLiteral("org.freedesktop.login1")));
        // SubPath sends calls on kPath and on every path below it, including the session path, to
        // logind.
        ASSERT_TRUE(fakeBus->registerVirtualObject(kPath, &logind, QDBusConnection::SubPath));
    }
    void TearDown() override {
        fakeBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
        // Closes the read end kept from the last Inhibit, if there was one.
        if (logind.readEnd >= 0)
            close(logind.readEnd);
    }
    void emitSignal(const QString& path, const QString& iface, const QString& name,
                    const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, iface, name);
        signal.setArguments(args);
        fakeBus->send(signal);
    }

    QString address;
    FakeLogind logind;
    std::unique_ptr<QDBusConnection> fakeBus;

private:
    QProcess m_daemon;
};

TEST_F(LogindNotifierTest, SleepSignalsAndDelayInhibitor) {
    std::vector<std::string> seen;
    SessionSignals handlers;
    handlers.prepareForSleep = [&](bool s) { seen.push_back(s ? "sleep" : "wake"); };
    handlers.lockChanged = [&](bool l) { seen.push_back(l ? "lock" : "unlock"); };
    handlers.sessionEnding = [&] { seen.push_back("end"); };
    handlers.shutdownStarting = [&] { seen.push_back("shutdown"); };
    handlers.activeChanged = [&](bool a) { seen.push_back(a ? "active" : "inactive"); };
    // The session is then found by our process id, not by a name from the environment.
    qunsetenv("XDG_SESSION_ID");
    // The notifier connects to the private daemon's address instead of the system bus.
    auto notifier = createLogindNotifier(handlers, address.toStdString());
    ASSERT_TRUE(notifier->available());

    // The Inhibit reply comes back through the event loop, so holdsSleepDelay is polled while the
    // loop runs.
    notifier->takeSleepDelay();
    ASSERT_TRUE(runUntil([&] { return notifier->holdsSleepDelay(); }, 5000));
    // Inhibit carries four arguments; the first names what is blocked and the last the mode.
    ASSERT_EQ(logind.inhibitArgs.size(), 4);
    EXPECT_EQ(logind.inhibitArgs[0].toString(), QStringLiteral("sleep"));
    EXPECT_EQ(logind.inhibitArgs[3].toString(), QStringLiteral("delay"));
    EXPECT_FALSE(logind.released());
    notifier->releaseSleepDelay();
    EXPECT_FALSE(notifier->holdsSleepDelay());
    // This is checked right after the call, with no pass of the loop, so releaseSleepDelay has to
    // close the descriptor before it returns.
    EXPECT_TRUE(logind.released());

    emitSignal(kPath, kManager, QStringLiteral("PrepareForSleep"), {true});
    emitSignal(kPath, kManager, QStringLiteral("PrepareForSleep"), {false});
    // Signals reach the handlers only through the event loop, so it runs until both callbacks have
    // fired.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen, (std::vector<std::string>{"sleep", "wake"}));

    // Our session's signals, and the end of another session that is not ours.
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    emitSignal(kSessionPath, session, QStringLiteral("Lock"), {});
    emitSignal(kSessionPath, session, QStringLiteral("Unlock"), {});
    // Another user takes the seat, then ours comes back.
    for (const bool active : {false, true}) {
        emitSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {session, QVariantMap{{QStringLiteral("Active"), active}}, QStringList{}});
    }
    // Session 7 is not the notifier's session, so its removal adds nothing to the expected list
    // below.
    emitSignal(kPath, kManager, QStringLiteral("SessionRemoved"),
               {QStringLiteral("7"), QVariant::fromValue(QDBusObjectPath(
                                         QStringLiteral("/org/freedesktop/login1/session/_37")))});
    // Closing is reported when the state changes and again when the session is removed.
    emitSignal(kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("PropertiesChanged"),
               {session, QVariantMap{{QStringLiteral("State"), QStringLiteral("closing")}},
                QStringList{}});
    emitSignal(kPath, kManager, QStringLiteral("SessionRemoved"),
               {QStringLiteral("31"), QVariant::fromValue(QDBusObjectPath(kSessionPath))});
    emitSignal(kPath, kManager, QStringLiteral("PrepareForShutdown"), {true});
    // Nine callbacks: sleep, wake, lock, unlock, inactive, active, two ends and shutdown.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 9; }, 5000));
    EXPECT_EQ(seen, (std::vector<std::string>{"sleep", "wake", "lock", "unlock", "inactive",
                                              "active", "end", "end", "shutdown"}));
}

// With an address where no bus listens, available() is false and the inhibitor calls hold nothing
// and return without failing.
TEST(LogindNotifier, NoBusMeansNotAvailable) {
    auto notifier = createLogindNotifier({}, "unix:path=/nonexistent/bus");
    EXPECT_FALSE(notifier->available());
    notifier->takeSleepDelay();
    EXPECT_FALSE(notifier->holdsSleepDelay());
    notifier->releaseSleepDelay();
}

}  // namespace
}  // namespace platform
