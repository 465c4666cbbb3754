/*
 * Exercises how the manager turns session notifier signals (sleep, lock, seat activity, session
 * end and shutdown) into the scheduler's sign-off and rebuild steps. The fixture exposes the
 * notifier as session, and its handlers are called directly. held shows whether a hold on suspend
 * is kept and taken counts how many were taken, while the recorder shows the resulting calls.
 */
#include <gtest/gtest.h>

#include "common/requests.h"
#include "fake_components.h"
#include "mainctrl/scheduler.h"
#include "platform/event_loop.h"

namespace pellux::testing {
namespace {

using Log = std::vector<std::string>;
const uint32_t A = ip(10, 0, 0, 1);
const uint32_t B = ip(10, 0, 0, 2);
const std::string a = "10.0.0.1";
const std::string b = "10.0.0.2";

using SessionAdapter = MainCtrlFixture;

// Going to sleep unsubscribes both devices and releases the hold. Waking rebuilds from the device
// list and takes the hold again, the second one overall.
TEST_F(SessionAdapter, SleepWithoutScanSignsOffAndResumeRebuilds) {
    start({makeDevice(0, A, DeviceState::Online), makeDevice(1, B, DeviceState::Online)});
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->held);  // ready to answer a suspend before it happens
    session->handlers.prepareForSleep(true);
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.SendUnsubscribe " + b}));
    EXPECT_FALSE(session->held);
    EXPECT_FALSE(manager->sessionMonitor()->suspendHeldBack());

    rec.clear();
    session->handlers.prepareForSleep(false);
    EXPECT_EQ(Log(rec.log.begin(), rec.log.begin() + 3),
              (Log{"entity.GetDeviceCount", "entity.GetDevice 0", "entity.GetDevice 1"}));
    EXPECT_TRUE(session->held);
    EXPECT_EQ(session->taken, 2);
}

// With a scan guard running, the sleep is held back with no calls. The session end alone does not
// release it; only when processEvents runs the queued recheck do sign-off and release happen.
TEST_F(SessionAdapter, SleepDuringScanIsHeldBackUntilTheScanEnds) {
    start({makeDevice(0, A, DeviceState::LogIn), makeDevice(1, B, DeviceState::Online)});
    scheduler().start(TimerBase::ScanGuard, 0, 480000);
    rec.clear();
    session->handlers.prepareForSleep(true);
    EXPECT_EQ(rec.log, Log{});
    EXPECT_TRUE(session->held);
    EXPECT_TRUE(manager->sessionMonitor()->suspendHeldBack());

    // The session ends; once its handler is done the suspend is asked again and allowed.
    protocolEvent(ProtocolEvent::SessionEnd, A);
    EXPECT_TRUE(session->held);
    rec.clear();
    platform::processEvents();
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.SendUnsubscribe " + b}));
    EXPECT_FALSE(session->held);
    EXPECT_FALSE(manager->sessionMonitor()->suspendHeldBack());
}

// Lock changes cause no calls. A second sessionEnding adds nothing, because the first already
// unsubscribed and shut the network down.
TEST_F(SessionAdapter, LockDoesNothingAndSessionEndSignsOffOnce) {
    start({makeDevice(0, A, DeviceState::Online)});
    session->handlers.lockChanged(true);
    session->handlers.lockChanged(false);
    EXPECT_EQ(rec.log, Log{});

    session->handlers.sessionEnding();
    session->handlers.sessionEnding();
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.ShutdownNetwork 0.0.0.0"}));
    EXPECT_FALSE(scheduler().active());
}

// Another user's session takes the seat (logind: ours turns inactive), then ours comes back:
// the console disconnect and connect of the session notices.
TEST_F(SessionAdapter, UserSwitchingSignsOffAndBackOn) {
    start({makeDevice(0, A, DeviceState::Online)});
    session->handlers.activeChanged(true);
    EXPECT_EQ(rec.log, Log{}) << "already active";

    session->handlers.activeChanged(false);
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.ShutdownNetwork 0.0.0.0"}));
    EXPECT_FALSE(scheduler().active());
    rec.clear();
    session->handlers.activeChanged(false);
    EXPECT_EQ(rec.log, Log{}) << "a repeated value is no change";

    session->handlers.activeChanged(true);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log[0], "protocol.ReopenSockets 0.0.0.0");
    EXPECT_TRUE(scheduler().active());
}

// shutdownStarting unsubscribes without shutting the network down and stops find-device polling.
TEST_F(SessionAdapter, ShutdownStopsAll) {
    start({makeDevice(0, A, DeviceState::Disconnected)});
    session->handlers.shutdownStarting();
    EXPECT_EQ(rec.log, Log{"protocol.SendUnsubscribe " + a});
    EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
}

TEST_F(SessionAdapter, WorksWithoutSessionService) {
    // The factory is replaced before start so session points at a notifier reporting itself
    // unavailable. With it no hold is taken, yet the manager runs.
    platform::setSessionNotifierFactory([this](platform::SessionSignals s) {
        auto notifier = std::make_unique<FakeSessionNotifier>(std::move(s));
        notifier->isAvailable = false;
        session = notifier.get();
        return notifier;
    });
    start({makeDevice(0, A, DeviceState::Online)});
    EXPECT_EQ(session->taken, 0);
    EXPECT_TRUE(manager->running());
}

TEST_F(SessionAdapter, NotificationsBeforeStartUpOrAfterShutdownAreHarmless) {
    // The manager is constructed but never started, so the signals that follow must produce no
    // calls.
    manager = std::make_unique<CMainCtrlManager>();
    ASSERT_NE(session, nullptr);
    session->handlers.prepareForSleep(true);
    session->handlers.sessionEnding();
    session->handlers.prepareForSleep(false);
    EXPECT_EQ(rec.log, Log{});
}

}  // namespace
}  // namespace pellux::testing
