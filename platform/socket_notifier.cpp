#include "socket_notifier.h"

#include <QSocketNotifier>

#include "event_loop.h"

namespace platform {

struct SocketNotifier::Private {
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> ready;
};

SocketNotifier::SocketNotifier(int fd, Kind kind, std::function<void()> ready)
    : d(std::make_unique<Private>()) {
    d->ready = std::move(ready);
    d->notifier = std::make_unique<QSocketNotifier>(
        fd, kind == Kind::Read ? QSocketNotifier::Read : QSocketNotifier::Write);
    // Copy the callback into the connection: the owner may delete this object from it. What
    // the handler posted (a complete session message per scan-data block) runs as soon as it
    // has returned, not after another wait of the loop: a poll and a timer pass per block less.
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [ready = d->ready] {
        ready();
        runPostedTasks();
    });
}

SocketNotifier::~SocketNotifier() {
    // The owner may drop the notifier from inside its own callback; Qt must not see the
    // object deleted while it emits.
    d->notifier->setEnabled(false);
    d->notifier.release()->deleteLater();
}

void SocketNotifier::setEnabled(bool enabled) {
    d->notifier->setEnabled(enabled);
}

bool SocketNotifier::isEnabled() const {
    return d->notifier->isEnabled();
}

int SocketNotifier::fd() const {
    return int(d->notifier->socket());
}

}  // namespace platform
