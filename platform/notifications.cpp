/*
 * Shows desktop notifications over the session bus in two asynchronous steps. GetCapabilities
 * decides whether actions are offered, then Notify sends the note. When the server returns an id
 * for a note with action targets, ActionReceiver keeps the paths under that id. ActionInvoked then
 * opens one of them, and NotificationClosed drops the entry. The on/off switch is an INI value in
 * the user's configuration folder.
 */
#include "notifications.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "ini.h"
#include "launcher.h"
#include "log.h"
#include "paths.h"

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action keys go to the server paired with labels and come back unchanged in ActionInvoked,
// which is how the chosen action is told apart.
const QString kOpenAction = QStringLiteral("open");
const QString kFolderAction = QStringLiteral("show-folder");
// The user's configuration folder, shared with the tray's own settings.
constexpr const char* kSettingsFolder = "Ulvar KV Pellux";
constexpr const char* kSection = "Notifications";
constexpr const char* kEnabledKey = "Enabled";
// A notification server that does not answer must not hold anything up for long.
constexpr int kCallTimeoutMs = 5000;

struct Targets {
    std::string open;
    std::string folder;
};

// Remembers what each shown notification's actions open, and opens it when the server
// reports the user's choice. Slots need the meta-object compiler.
class ActionReceiver : public QObject {
    Q_OBJECT
public:
    static ActionReceiver& instance() {
        // Allocated once and never deleted, so the receiver and its signal connections stay for
        // the rest of the process.
        static ActionReceiver* receiver = new ActionReceiver;
        return *receiver;
    }

    bool connectBus(QDBusConnection& bus) {
        // Connects only once. A failed attempt leaves m_connected false, so a later note with
        // actions tries again; until then notes go out without actions.
        if (m_connected)
            return true;
        m_connected = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                  this, SLOT(actionInvoked(uint, QString))) &&
                      bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"),
                                  this, SLOT(closed(uint, uint)));
        return m_connected;
    }

    void remember(uint id, Targets targets) { m_targets.insert(id, std::move(targets)); }

public Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        auto found = m_targets.constFind(id);
        if (found == m_targets.constEnd())
            return;
        // An unknown action key opens nothing, and so does an action whose stored path is empty.
        const std::string path = action == kOpenAction     ? found->open
                                 : action == kFolderAction ? found->folder
                                                           : std::string();
        if (!path.empty())
            openWithAssociation(path);
    }
    void closed(uint id, uint /*reason*/) { m_targets.remove(id); }

private:
    QHash<uint, Targets> m_targets;
    bool m_connected = false;
};

void sendNotify(QDBusConnection bus, const Notification& note, bool actions) {
    QStringList actionList;
    Targets targets;
    // Each action adds two list entries, key then label. With both paths set the list is open,
    // Open, show-folder, Show in folder.
    if (actions) {
        if (!note.openPath.empty()) {
            actionList << kOpenAction << QString::fromStdString(note.openLabel);
            targets.open = note.openPath;
        }
        if (!note.folderPath.empty()) {
            actionList << kFolderAction << QString::fromStdString(note.folderLabel);
            targets.folder = note.folderPath;
        }
    }
    QVariantMap hints;
    // Urgency is sent as a byte: 2 for a critical note, 1 for a normal one.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(note.critical ? 2 : 1)));
    hints.insert(QStringLiteral("category"), note.critical ? QStringLiteral("transfer.error")
                                                           : QStringLiteral("transfer.complete"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments are app name, replaced id (0 for a new note), icon, summary, body, actions,
    // hints and timeout; -1 leaves the timeout to the server.
    call << QStringLiteral("Pellux") << uint(0) << QStringLiteral("scanner")
         << QString::fromStdString(note.summary) << QString::fromStdString(note.body) << actionList
         << hints << int(-1);
    // The watcher is its own connection context and frees itself with deleteLater after the reply;
    // only notes with targets are remembered, under the id the server returned.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [targets](QDBusPendingCallWatcher* self) {
                         QDBusPendingReply<uint> reply = *self;
                         if (reply.isError()) {
                             debugf(LogCategory::MainCtrl, "Notification not shown: %s",
                                    qPrintable(reply.error().message()));
                         } else if (!targets.open.empty() || !targets.folder.empty()) {
                             ActionReceiver::instance().remember(reply.value(), targets);
                         }
                         self->deleteLater();
                     });
}

}  // namespace

void showNotification(const Notification& note) {
    // No session bus in sight: do not let the bus library start one (autolaunch).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // With no address variable, a socket at $XDG_RUNTIME_DIR/bus is the only other sign of a bus;
    // with neither, nothing is sent.
    if (address.isEmpty() &&
        (runtime.isEmpty() || ::access((runtime + "/bus").constData(), F_OK) != 0))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The server's capabilities decide whether the actions are offered at all.
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                      QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, note](QDBusPendingCallWatcher* self) mutable {
                         QDBusPendingReply<QStringList> reply = *self;
                         self->deleteLater();
                         if (reply.isError())
                             return;  // no notification server
                         // Actions need both the server's actions capability and working signal
                         // connections; otherwise the note is sent without actions.
                         const bool actions = reply.value().contains(QStringLiteral("actions")) &&
                                              ActionReceiver::instance().connectBus(bus);
                         sendNotify(bus, note, actions);
                     });
}

std::string notificationSettingsPath() {
    return configHome() + "/" + kSettingsFolder + "/" + "notifications.ini";
}

bool notificationsEnabled() {
    // A missing file or key reads as the default 1, so notifications stay on until a 0 is written.
    return readProfileInt(notificationSettingsPath(), kSection, kEnabledKey, 1) != 0;
}

bool setNotificationsEnabled(bool enabled) {
    std::error_code error;
    // A failure to create the folder is discarded here; the result returned is that of the write.
    std::filesystem::create_directories(configHome() + "/" + kSettingsFolder, error);
    return writeProfileString(notificationSettingsPath(), kSection, kEnabledKey,
                              enabled ? "1" : "0");
}

}  // namespace platform

#include "notifications.moc"
