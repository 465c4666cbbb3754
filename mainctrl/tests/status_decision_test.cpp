#include <gtest/gtest.h>

#include "mainctrl/status_decision.h"

namespace pellux {
namespace {

struct Row {
    uint8_t pellux, busy, pause, idle, error;
    DeviceState stored;
    bool guard;
    DeviceState expected;
    bool shortenGuard;
};

TEST(StatusDecision, FirstMatchingRowDecides) {
    using S = DeviceState;
    const Row rows[] = {
        // Scanner errors win over everything; a session in progress gets a short guard.
        {1, 1, 0, 1, 1, S::Scanning, true, S::PaperJam, true},
        {0, 0, 0, 0, 1, S::Online, false, S::PaperJam, false},
        {0, 0, 0, 0, 2, S::LogIn, true, S::Error, true},
        {0, 0, 0, 0, 2, S::Busy, false, S::Error, false},
        {0, 0, 0, 0, 9, S::Scanning, true, S::Unknown, true},
        // Busy keeps a session state, otherwise shows Busy.
        {1, 0, 0, 0, 0, S::LogIn, true, S::LogIn, false},
        {0, 1, 0, 1, 0, S::Scanning, true, S::Scanning, false},
        {0, 1, 0, 0, 0, S::Online, false, S::Busy, false},
        {1, 0, 0, 0, 0, S::Disconnected, false, S::Busy, false},
        // Idle: a guarded session may have been dropped by the scanner.
        {0, 0, 0, 1, 0, S::Scanning, true, S::Unknown, true},
        {0, 0, 0, 1, 0, S::Busy, false, S::Online, false},
        // Nothing set, and the pause byte alone, read as Unknown.
        {0, 0, 0, 0, 0, S::Online, false, S::Unknown, false},
        {0, 0, 1, 0, 0, S::Online, false, S::Unknown, false},
    };
    for (const Row& r : rows) {
        const DeviceStatusRecord status{r.pellux, r.busy, r.pause, r.idle, r.error};
        const StatusDecision d = decideStatus(status, r.stored, r.guard);
        SCOPED_TRACE(::testing::Message()
                     << int(r.pellux) << int(r.busy) << int(r.pause) << int(r.idle) << int(r.error)
                     << " stored " << int(r.stored) << " guard " << r.guard);
        EXPECT_EQ(d.state, r.expected);
        EXPECT_EQ(d.shortenGuard, r.shortenGuard);
    }
}

}  // namespace
}  // namespace pellux
