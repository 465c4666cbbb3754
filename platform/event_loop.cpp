#include "event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace platform {

int runEventLoop() {
    return QCoreApplication::exec();
}

void quitEventLoop(int code) {
    QCoreApplication::exit(code);
}

void processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void postTask(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace platform
