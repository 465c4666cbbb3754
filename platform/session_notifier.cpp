/*
 * Watches the login manager on the system bus for sleep, shutdown, lock, activity and session-end
 * events, and forwards them to SessionSignals callbacks. It also takes and releases a delay lock
 * on sleep. LogindNotifier owns a named bus connection of its own and a LogindReceiver whose slots
 * receive the signals. Manager signals are connected at construction; the session's own signals
 * are connected only after an asynchronous lookup returns the session's object path. A test
 * factory, when set, replaces the real notifier.
 */
#include "session_notifier.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include "log.h"

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Each notifier has a bus connection of its own, so that ending one leaves the others.
QString nextConnectionName() {
    // The counter gives each connection a distinct name, the first being pellux-logind-1; Qt hands
    // back the existing connection when a name is reused.
    static int serial = 0;
    return QStringLiteral("pellux-logind-%1").arg(++serial);
}

SessionNotifierFactory& factoryOverride() {
    static SessionNotifierFactory factory;
    return factory;
}

// Receives the bus signals; slots need the meta-object compiler, the rest stays plain C++.
class LogindReceiver : public QObject {
    Q_OBJECT
public:
    explicit LogindReceiver(SessionSignals handlers) : m_signals(std::move(handlers)) {}

    QString sessionPath;
    QString sessionId;

public Q_SLOTS:
    void prepareForSleep(bool starting) {
        // Every callback is optional; an unset one makes its signal do nothing.
        if (m_signals.prepareForSleep)
            m_signals.prepareForSleep(starting);
    }
    void prepareForShutdown(bool starting) {
        // Only the start of a shutdown (true) is forwarded; a false value is ignored.
        if (starting && m_signals.shutdownStarting)
            m_signals.shutdownStarting();
    }
    // Taken as a whole message: an object-path argument does not bind to a slot parameter.
    void sessionRemoved(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (args.size() < 2)
            return;
        const QString id = args[0].toString();
        const QString path = qvariant_cast<QDBusObjectPath>(args[1]).path();
        // The session matches by object path once the lookup has answered, or by XDG_SESSION_ID;
        // an empty field never matches.
        if ((!sessionPath.isEmpty() && path == sessionPath) ||
            (!sessionId.isEmpty() && id == sessionId)) {
            ending();
        }
    }
    void lock() {
        if (m_signals.lockChanged)
            m_signals.lockChanged(true);
    }
    void unlock() {
        if (m_signals.lockChanged)
            m_signals.lockChanged(false);
    }
    void propertiesChanged(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        // The arguments are interface name, changed properties and invalidated names; only changes
        // on the session interface are used.
        if (args.size() < 2 || args[0].toString() != kSessionInterface)
            return;
        const QVariantMap changed = qdbus_cast<QVariantMap>(args[1]);
        auto active = changed.find(QStringLiteral("Active"));
        if (active != changed.end() && m_signals.activeChanged)
            m_signals.activeChanged(active->toBool());
        auto it = changed.find(QStringLiteral("State"));
        // A State of "closing" counts as the session ending, just as its SessionRemoved does.
        if (it != changed.end() && it->toString() == QStringLiteral("closing"))
            ending();
    }

private:
    void ending() {
        if (m_signals.sessionEnding)
            m_signals.sessionEnding();
    }

    SessionSignals m_signals;
};

class LogindNotifier : public SessionNotifier {
public:
    // m_bus uses m_name in its initializer. This works because m_name is declared, and so
    // initialized, before m_bus. An empty address selects the system bus.
    LogindNotifier(SessionSignals handlers, const std::string& busAddress)
        : m_receiver(std::move(handlers)),
          m_name(nextConnectionName()),
          m_bus(busAddress.empty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_name)
                    : QDBusConnection::connectToBus(QString::fromStdString(busAddress), m_name)) {
        // Without a connection, available() stays false and the sleep-delay calls return at once.
        if (!m_bus.isConnected()) {
            debugf(LogCategory::MainCtrl, "no system bus: %s",
                   m_bus.lastError().message().toUtf8().constData());
            return;
        }
        m_available = true;
        m_bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"),
                      &m_receiver, SLOT(prepareForSleep(bool)));
        m_bus.connect(kService, kManagerPath, kManagerInterface,
                      QStringLiteral("PrepareForShutdown"), &m_receiver,
                      SLOT(prepareForShutdown(bool)));
        m_bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("SessionRemoved"),
                      &m_receiver, SLOT(sessionRemoved(QDBusMessage)));
        findSession();
    }

    // Closing by this notifier's own name leaves other notifiers' connections open.
    ~LogindNotifier() override { QDBusConnection::disconnectFromBus(m_name); }

    bool available() const override { return m_available; }

    void takeSleepDelay() override {
        // Skipped while a lock is held or a request is pending, so repeated calls hold at most one
        // lock.
        if (!m_available || m_taking || holdsSleepDelay())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
        // Inhibit takes what, who, why and mode; "delay" holds sleep back only until the lock is
        // released.
        call << QStringLiteral("sleep") << QStringLiteral("Pellux")
             << QStringLiteral("Finishing scans and signing off from scanners")
             << QStringLiteral("delay");
        // Asked without blocking: the answer comes back through the event loop.
        m_taking = true;
        // Watcher and slot use the receiver, a member, as parent and context, so neither outlives
        // the notifier and the captured this stays valid.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_receiver);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_receiver,
                         [this](QDBusPendingCallWatcher* w) {
                             QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                             m_taking = false;
                             if (reply.isError()) {
                                 debugf(LogCategory::MainCtrl, "no sleep delay: %s",
                                        reply.error().message().toUtf8().constData());
                             } else if (m_releaseAsked) {
                                 // Released before the answer came: let the lock go at once.
                                 m_releaseAsked = false;
                             } else {
                                 m_lock = reply.value();
                             }
                             w->deleteLater();
                         });
    }

    void releaseSleepDelay() override {
        // A pending request is marked so that its answer is dropped.
        if (m_taking)
            m_releaseAsked = true;
        // The service sees the lock end when the last copy of the descriptor closes.
        m_lock = QDBusUnixFileDescriptor();
    }

    bool holdsSleepDelay() const override { return m_lock.isValid(); }

private:
    void findSession() {
        const QByteArray id = qgetenv("XDG_SESSION_ID");
        QDBusMessage call;
        // With XDG_SESSION_ID set, the session is looked up by that id; otherwise by this
        // process's pid.
        if (!id.isEmpty()) {
            m_receiver.sessionId = QString::fromUtf8(id);
            call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                  QStringLiteral("GetSession"));
            call << m_receiver.sessionId;
        } else {
            call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                  QStringLiteral("GetSessionByPID"));
            call << uint(getpid());
        }
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_receiver);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_receiver,
                         [this](QDBusPendingCallWatcher* w) {
                             QDBusPendingReply<QDBusObjectPath> reply = *w;
                             // On failure the session's own signals stay unconnected; manager
                             // signals still arrive, and SessionRemoved can then match only by
                             // sessionId.
                             if (!reply.isError())
                                 watchSession(reply.value().path());
                             else
                                 debugf(LogCategory::MainCtrl, "no login session: %s",
                                        reply.error().message().toUtf8().constData());
                             w->deleteLater();
                         });
    }

    void watchSession(const QString& path) {
        m_receiver.sessionPath = path;
        m_bus.connect(kService, path, kSessionInterface, QStringLiteral("Lock"), &m_receiver,
                      SLOT(lock()));
        m_bus.connect(kService, path, kSessionInterface, QStringLiteral("Unlock"), &m_receiver,
                      SLOT(unlock()));
        m_bus.connect(kService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                      &m_receiver, SLOT(propertiesChanged(QDBusMessage)));
    }

    LogindReceiver m_receiver;
    QString m_name;
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_available = false;
    bool m_taking = false;
    bool m_releaseAsked = false;
};

}  // namespace

std::unique_ptr<SessionNotifier> createLogindNotifier(SessionSignals handlers,
                                                      const std::string& busAddress) {
    return std::make_unique<LogindNotifier>(std::move(handlers), busAddress);
}

std::unique_ptr<SessionNotifier> createSessionNotifier(SessionSignals handlers) {
    // An installed test factory gets the handlers instead of the login manager.
    if (factoryOverride())
        return factoryOverride()(std::move(handlers));
    return createLogindNotifier(std::move(handlers));
}

void setSessionNotifierFactory(SessionNotifierFactory factory) {
    factoryOverride() = std::move(factory);
}

}  // namespace platform

#include "session_notifier.moc"
