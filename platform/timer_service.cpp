#include "timer_service.h"

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace platform {

namespace {

constexpr const char* kTimerName = "pellux.timer";

class EventLoopTimers : public TimerService {
public:
    EventLoopTimers() { m_elapsed.start(); }

    uint64_t nowMs() override { return uint64_t(m_elapsed.elapsed()); }

    TimerId start(uint32_t periodMs, std::function<void()> tick) override {
        TimerId id = m_nextId++;
        QTimer* timer = takeTimer();
        timer->setInterval(int(periodMs));
        m_ticks[timer] = std::move(tick);
        timer->start();
        m_timers[id] = timer;
        return id;
    }

    void stop(TimerId id) override {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        // Kept for the next start: the guard timers are restarted for every scan-data block,
        // and a new timer each time cost an allocation and a deferred delete (an event-loop
        // wake-up) per block. Stopping from its own tick is safe: the tick runs from a copy.
        QTimer* timer = it->second;
        timer->stop();
        m_ticks.erase(timer);
        m_timers.erase(it);
        m_spare.push_back(timer);
    }

    void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    QTimer* takeTimer() {
        while (!m_spare.empty()) {
            // Gone when the application that owned it has ended.
            QPointer<QTimer> timer = m_spare.back();
            m_spare.pop_back();
            if (timer)
                return timer;
        }
        // Owned by the application, so that no timer outlives it; named so it can be found.
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setObjectName(kTimerName);
        // The periods are fixed by the protocol (a 480 s guard, a renewal window a few seconds
        // wide); a coarse timer may let each drift by 5 %.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, [this, timer] { onTimeout(timer); });
        return timer;
    }

    void onTimeout(QTimer* timer) {
        auto it = m_ticks.find(timer);
        if (it == m_ticks.end())
            return;
        // The tick may stop or restart this very timer.
        const std::function<void()> tick = it->second;
        tick();
    }

    QElapsedTimer m_elapsed;
    TimerId m_nextId = 1;
    std::map<TimerId, QTimer*> m_timers;
    std::map<QTimer*, std::function<void()>> m_ticks;
    std::vector<QPointer<QTimer>> m_spare;
};

TimerService*& current() {
    static TimerService* service = nullptr;
    return service;
}

}  // namespace

TimerService& timerService() {
    static EventLoopTimers eventLoopTimers;
    TimerService* service = current();
    return service ? *service : eventLoopTimers;
}

void setTimerService(TimerService* service) {
    current() = service;
}

int64_t wallClockSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TimerService::TimerId VirtualClock::start(uint32_t periodMs, std::function<void()> tick) {
    TimerId id = m_nextId++;
    m_timers[id] = Timer{m_now + periodMs, periodMs, id, std::move(tick)};
    return id;
}

void VirtualClock::stop(TimerId id) {
    m_timers.erase(id);
}

void VirtualClock::advance(uint64_t ms) {
    const uint64_t target = m_now + ms;
    for (;;) {
        // The earliest due timer; a tick may start or stop timers, so look again each time.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (next == m_timers.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.order < next->second.order)) {
                next = it;
            }
        }
        if (next == m_timers.end())
            break;
        if (next->second.due > m_now)
            m_now = next->second.due;
        // A zero period would fire forever within one advance.
        next->second.due = m_now + (next->second.period ? next->second.period : 1);
        next->second.order = m_nextId++;
        auto tick = next->second.tick;
        tick();
    }
    if (target > m_now)
        m_now = target;
}

}  // namespace platform
