#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/message_window.h"
#include "platform/timer_service.h"

namespace {

struct Recorder {
    std::vector<std::string> log;
    platform::MessageWindow::Handler handler() {
        return [this](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            log.push_back(std::to_string(m) + ":" + std::to_string(w) + ":" + std::to_string(l));
            return intptr_t(w) + 1;
        };
    }
};

TEST(MessageWindow, SendRunsAtOncePostRunsLater) {
    Recorder r;
    platform::MessageWindow window("Test_Window", r.handler());
    EXPECT_EQ(r.log, std::vector<std::string>{"1:0:0"});  // WM_CREATE
    EXPECT_EQ(platform::MessageWindow::find("Test_Window"), &window);
    EXPECT_EQ(window.send(0x501, 7, 9), 8);
    window.post(0x502, 3, 4);
    EXPECT_EQ(r.log.size(), 2u);
    platform::runUntil([&] { return r.log.size() == 3; }, 2000);
    EXPECT_EQ(r.log.back(), "1282:3:4");
}

// A message posted for later is not among what runPostedTasks runs (the messages a scanner sends
// in a row and their answers) but comes on the loop's next pass; it dies with its window.
TEST(MessageWindow, PostLaterWaitsForTheNextPassOfTheLoop) {
    Recorder r;
    platform::MessageWindow window("Later_Window", r.handler());
    window.postLater(0x504, 1, 0);
    window.post(0x501, 2, 0);
    platform::runPostedTasks();
    EXPECT_EQ(r.log.back(), "1281:2:0");
    platform::processEvents();
    EXPECT_EQ(r.log.back(), "1284:1:0");
    EXPECT_EQ(r.log.size(), 3u);

    window.postLater(0x504, 3, 0);
    window.destroy();
    platform::processEvents();
    EXPECT_EQ(r.log.back(), "2:0:0");  // WM_DESTROY, and nothing after it
}

TEST(MessageWindow, DestroyedWindowIgnoresEverything) {
    Recorder r;
    {
        platform::MessageWindow window("Gone_Window", r.handler());
        window.post(0x501, 1, 1);
        window.destroy();
        EXPECT_EQ(r.log.back(), "2:0:0");  // WM_DESTROY
        EXPECT_EQ(window.send(0x501, 1, 1), 0);
        EXPECT_EQ(platform::MessageWindow::find("Gone_Window"), nullptr);
    }
    platform::processEvents();
    EXPECT_EQ(r.log.size(), 2u);  // the posted message died with the window
}

// Posted messages of every window and posted tasks run in the order they were posted; one
// that runs a nested loop (as a modal box does) lets the later ones run inside it, and what is
// posted meanwhile comes after them.
TEST(MessageWindow, PostsRunInOrderAlsoFromInsideANestedLoop) {
    Recorder r;
    platform::MessageWindow a("Order_A", r.handler()), b("Order_B", r.handler());
    r.log.clear();
    bool nestedDone = false;
    a.post(0x501, 1, 0);
    platform::postTask([&] {
        r.log.push_back("nested loop");
        b.post(0x502, 9, 0);  // posted while the first ones run: comes after them
        nestedDone = platform::runUntil([&] { return r.log.size() >= 5; }, 2000);
        r.log.push_back("nested loop ended");
    });
    b.post(0x502, 2, 0);
    a.post(0x501, 3, 0);
    ASSERT_TRUE(platform::runUntil([&] { return r.log.size() == 6; }, 2000));
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(r.log, (std::vector<std::string>{"1281:1:0", "nested loop", "1282:2:0", "1281:3:0",
                                               "1282:9:0", "nested loop ended"}));
}

TEST(MessageWindow, TimersFollowTheVirtualClockInOrder) {
    platform::ScopedVirtualClock clock;
    std::vector<uintptr_t> ticks;
    std::vector<uint64_t> times;
    platform::MessageWindow window("Timer_Window", [&](uint32_t m, uintptr_t w, intptr_t) {
        if (m == platform::WM_TIMER) {
            ticks.push_back(w);
            times.push_back(platform::nowMs());
        }
        return intptr_t(0);
    });
    const uint64_t start = platform::nowMs();
    window.setTimer(65, 300);
    window.setTimer(66, 200);
    clock.clock.advance(650);
    // At 600 ms both are due: the one that was rescheduled first fires first.
    EXPECT_EQ(ticks, (std::vector<uintptr_t>{66, 65, 66, 65, 66}));
    EXPECT_EQ(times.back() - start, 600u);

    // Starting a running id restarts it from now.
    ticks.clear();
    window.setTimer(65, 300);
    window.killTimer(66);
    clock.clock.advance(299);
    EXPECT_TRUE(ticks.empty());
    clock.clock.advance(1);
    EXPECT_EQ(ticks, std::vector<uintptr_t>{65});
    EXPECT_TRUE(window.timerActive(65));
    window.destroy();
    EXPECT_EQ(clock.clock.activeTimers(), 0u);
}

// A window that notes the time of every WM_TIMER it gets.
struct TickTimes {
    std::vector<uint64_t> times;
    platform::MessageWindow window{"Guard_Window", [this](uint32_t m, uintptr_t, intptr_t) {
                                       if (m == platform::WM_TIMER)
                                           times.push_back(platform::nowMs());
                                       return intptr_t(0);
                                   }};
};

// A guard restarted for every block: however often and however close to its end a timer is
// restarted with its own period, WM_TIMER comes one period after the last restart and then
// every period; a restart with another period takes that one from then on.
TEST(MessageWindow, RestartsPutTheNextTickOnePeriodAfterTheLastOne) {
    platform::ScopedVirtualClock clock;
    TickTimes ticks;
    std::vector<uint64_t>& times = ticks.times;
    platform::MessageWindow& window = ticks.window;
    const uint64_t start = platform::nowMs();
    window.setTimer(7, 100);
    for (uint64_t at : {30, 60, 99, 150, 249}) {  // each before the timer comes due
        clock.clock.advance(start + at - platform::nowMs());
        window.setTimer(7, 100);
    }
    clock.clock.advance(start + 348 - platform::nowMs());
    EXPECT_TRUE(times.empty());
    clock.clock.advance(start + 560 - platform::nowMs());
    EXPECT_EQ(times, (std::vector<uint64_t>{start + 349, start + 449, start + 549}));

    // Restarted right after a tick and then with another period.
    times.clear();
    window.setTimer(7, 100);  // at 560
    clock.clock.advance(start + 600 - platform::nowMs());
    window.setTimer(7, 40);
    clock.clock.advance(start + 730 - platform::nowMs());
    EXPECT_EQ(times, (std::vector<uint64_t>{start + 640, start + 680, start + 720}));
    window.killTimer(7);
    clock.clock.advance(1000);
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(clock.clock.activeTimers(), 0u);
}

// The guard timers alternate two periods (page messages and scan data): whatever the mix of
// restarts, WM_TIMER comes the last restart's period after it, and then every such period.
TEST(MessageWindow, RestartsWithOtherPeriodsCountFromTheLastRestart) {
    struct Restart {
        uint64_t at;
        uint32_t period;
    };
    const std::vector<std::vector<Restart>> kSequences = {
        {{0, 480}, {10, 120}, {20, 480}, {30, 480}, {40, 120}, {50, 480}},
        {{0, 120}, {10, 480}, {200, 480}, {300, 120}},
        {{0, 480}, {100, 120}, {219, 120}},  // just before the running timer fires
        {{0, 120}, {119, 480}},              // a moment before it comes due
        {{0, 50}, {40, 500}, {45, 20}},
    };
    for (const auto& sequence : kSequences) {
        SCOPED_TRACE(sequence.size());
        platform::ScopedVirtualClock clock;
        TickTimes ticks;
        std::vector<uint64_t>& times = ticks.times;
        platform::MessageWindow& window = ticks.window;
        const uint64_t start = platform::nowMs();
        for (const Restart& r : sequence) {
            // Nothing fires before a restart that comes before the last one's due time.
            clock.clock.advance(start + r.at - platform::nowMs());
            window.setTimer(3, r.period);
        }
        const Restart last = sequence.back();
        clock.clock.advance(start + last.at + 3 * last.period - platform::nowMs());
        EXPECT_EQ(times, (std::vector<uint64_t>{start + last.at + last.period,
                                                start + last.at + 2 * last.period,
                                                start + last.at + 3 * last.period}));
        window.destroy();
        EXPECT_EQ(clock.clock.activeTimers(), 0u);
    }
}

TEST(MessageWindow, ATickMayKillItsOwnTimer) {
    platform::ScopedVirtualClock clock;
    int ticks = 0;
    platform::MessageWindow* self = nullptr;
    platform::MessageWindow window("Once_Window", [&](uint32_t m, uintptr_t w, intptr_t) {
        if (m == platform::WM_TIMER) {
            ++ticks;
            self->killTimer(w);
        }
        return intptr_t(0);
    });
    self = &window;
    window.setTimer(1, 100);
    clock.clock.advance(1000);
    EXPECT_EQ(ticks, 1);
}

TEST(VirtualClock, SleepMovesTimeWithoutFiring) {
    platform::ScopedVirtualClock clock;
    int ticks = 0;
    clock.clock.start(100, [&] { ++ticks; });
    const uint64_t before = platform::nowMs();
    platform::sleepMs(250);
    EXPECT_EQ(platform::nowMs() - before, 250u);
    EXPECT_EQ(ticks, 0);
    clock.clock.advance(0);
    EXPECT_EQ(ticks, 1);  // overdue timers fire once, then keep their period
}

}  // namespace
