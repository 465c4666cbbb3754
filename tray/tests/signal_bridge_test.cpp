#include <gtest/gtest.h>

#include <csignal>

#include "platform/event_loop.h"
#include "tray/signal_bridge.h"

namespace pellux::testing {
namespace {

TEST(SignalBridgeTest, FirstSignalReachesTheLoop) {
    for (int signo : {SIGTERM, SIGINT}) {
        int calls = 0;
        SignalBridge bridge([&] { ++calls; });
        ASSERT_TRUE(bridge.installed());
        raise(signo);
        // Nothing runs inside the signal handler itself.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(platform::runUntil([&] { return calls == 1; }, 10000)) << signo;
    }
}

TEST(SignalBridgeDeathTest, SecondSignalEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalBridge bridge([] {});
            raise(SIGTERM);
            // The orderly close has not run yet: the loop never turned.
            raise(SIGINT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

}  // namespace
}  // namespace pellux::testing
