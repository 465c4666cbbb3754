#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// The protocol's periods (the 480 s guard, the renewal window) must not drift by the 5 % a
// coarse timer allows.
TEST(EventLoopTimers, TimersArePrecise) {
    platform::TimerService& service = platform::timerService();
    const platform::TimerService::TimerId guard = service.start(480000, [] {});
    const platform::TimerService::TimerId status = service.start(65000, [] {});
    const QList<QTimer*> timers =
        QCoreApplication::instance()->findChildren<QTimer*>("pellux.timer");
    ASSERT_GE(timers.size(), 2);
    for (const QTimer* timer : timers) {
        if (timer->isActive()) {
            EXPECT_EQ(timer->timerType(), Qt::PreciseTimer) << timer->interval();
        }
    }
    service.stop(guard);
    service.stop(status);
}

using TimerId = platform::TimerService::TimerId;

// Runs the event loop until `done` or two seconds have passed.
template <class Done>
void spinUntil(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A guard restarted for every block reuses its timer: no timer object, and so no deferred
// delete waking the loop, per restart; a stopped timer's tick never runs, even once its timer
// serves another start.
TEST(EventLoopTimers, RestartsReuseTimersAndStoppedTicksNeverRun) {
    platform::TimerService& service = platform::timerService();
    int stale = 0, fresh = 0;
    TimerId id = service.start(1, [&] { ++stale; });
    const qsizetype before =
        QCoreApplication::instance()->findChildren<QTimer*>("pellux.timer").size();
    for (int i = 0; i < 100; ++i) {
        service.stop(id);
        id = service.start(1, [&] { ++stale; });
    }
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTimer*>("pellux.timer").size(), before);
    service.stop(id);
    id = service.start(1, [&] { ++fresh; });
    spinUntil([&] { return fresh >= 2; });
    service.stop(id);
    EXPECT_EQ(stale, 0);
    EXPECT_GE(fresh, 2);
}

// A tick may stop its own timer and start another, which may be the same timer object.
TEST(EventLoopTimers, ATickRestartingItsOwnTimerKeepsTicking) {
    platform::TimerService& service = platform::timerService();
    int ticks = 0;
    TimerId id = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        service.stop(id);
        if (ticks < 3)
            id = service.start(1, tick);
    };
    id = service.start(1, tick);
    spinUntil([&] { return ticks >= 3; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ticks, 3);
}

}  // namespace
