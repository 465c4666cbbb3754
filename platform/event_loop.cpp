#include "event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <deque>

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

namespace {

// Tasks posted on the loop's own thread, in posting order, run by one zero-interval timer. A
// Qt posted event would wake the loop through its wake-up descriptor, a write and a read for
// every task: for the complete session message posted per scan-data block, a quarter of the
// system calls the block costs.
class TaskQueue : public QObject {
public:
    void post(std::function<void()> fn) {
        m_tasks.push_back(std::move(fn));
        start();
    }

    // Runs the tasks posted so far, as the timer would on the loop's next pass.
    void runPass(bool fromTimer) {
        // A timer does not fire again while its own handler runs, so a pass from the timer
        // takes a new one for what is left: a task that runs a nested loop (a modal box) lets
        // the tasks after it run inside that loop. A pass run straight after a socket handler
        // (runPostedTasks) leaves the timer as it is: stopping and starting it for every
        // scan-data block cost more than the block's task; it fires once more, finding nothing,
        // after the scanner's messages in a row. Tasks posted during the pass wait for the
        // next, as posted events do.
        if (fromTimer)
            stop();
        for (size_t n = m_tasks.size(); n > 0 && !m_tasks.empty(); --n) {
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            if (!m_tasks.empty())
                start();
            task();
        }
        if (!m_tasks.empty())
            start();
    }

protected:
    void timerEvent(QTimerEvent*) override { runPass(true); }

private:
    void start() {
        if (m_timer < 0)
            m_timer = startTimer(0);
    }
    void stop() {
        if (m_timer >= 0)
            killTimer(m_timer);
        m_timer = -1;
    }

    std::deque<std::function<void()>> m_tasks;
    int m_timer = -1;
};

// Owned by the application: it ends with it, and a later application gets a new queue.
QPointer<TaskQueue> taskQueue;

}  // namespace

void postTask(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
        return;
    }
    if (!taskQueue)
        taskQueue = new TaskQueue;
    if (taskQueue->parent() != app)
        taskQueue->setParent(app);
    taskQueue->post(std::move(fn));
}

void runPostedTasks() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread() || !taskQueue)
        return;
    taskQueue->runPass(false);
}

void deferTask(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace platform
