#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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

}  // namespace
