#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Repeating timers and the monotonic clock. The program uses the event loop's timers; tests
// install a VirtualClock so that time moves only when they advance it.
class TimerService {
public:
    using TimerId = uint64_t;
    virtual ~TimerService() = default;
    virtual uint64_t nowMs() = 0;
    virtual TimerId start(uint32_t periodMs, std::function<void()> tick) = 0;
    virtual void stop(TimerId id) = 0;
    // A blocking wait on the one thread: nothing else runs during it.
    virtual void sleep(uint32_t ms) = 0;
};

// The service in force. setTimerService(nullptr) restores the event-loop service.
TimerService& timerService();
void setTimerService(TimerService* service);

inline uint64_t nowMs() {
    return timerService().nowMs();
}
inline void sleepMs(uint32_t ms) {
    timerService().sleep(ms);
}
// Seconds since the epoch, for seeding and time stamps.
int64_t wallClockSeconds();

// A clock that moves only when told. advance() fires due timers in time order (ties in the
// order they were started); a sleep moves the clock without firing anything.
class VirtualClock : public TimerService {
public:
    uint64_t nowMs() override { return m_now; }
    TimerId start(uint32_t periodMs, std::function<void()> tick) override;
    void stop(TimerId id) override;
    void sleep(uint32_t ms) override { m_now += ms; }

    void advance(uint64_t ms);
    size_t activeTimers() const { return m_timers.size(); }

private:
    struct Timer {
        uint64_t due;
        uint32_t period;
        uint64_t order;
        std::function<void()> tick;
    };
    uint64_t m_now = 1000;
    uint64_t m_nextId = 1;
    std::map<TimerId, Timer> m_timers;
};

// Installs a VirtualClock for the lifetime of the object.
class ScopedVirtualClock {
public:
    ScopedVirtualClock() { setTimerService(&clock); }
    ~ScopedVirtualClock() { setTimerService(nullptr); }
    VirtualClock clock;
};

}  // namespace platform
