/*
 * Drives the main controller's scheduler through a fixture that starts it with a list of stored
 * devices, advances a virtual clock and records each call made to the entity, protocol and UI
 * components as a log line. The tests check which calls happen, in what order and at what time.
 * This covers the find-device, registration, status, scan guard, renewal, resync and
 * registration-wait timers, and session and power messages sent to the manager's window. Most
 * tests clear the recorder after start, so only calls caused by the step under test are compared.
 */
#include <gtest/gtest.h>

#include "common/requests.h"
#include "fake_components.h"
#include "mainctrl/messages.h"
#include "mainctrl/scheduler.h"
#include "platform/log.h"
#include "platform/message_window.h"

namespace pellux::testing {
namespace {

using Log = std::vector<std::string>;
// Addresses of the first two stored devices; a and b are their dotted forms as they appear in log
// lines.
const uint32_t A = ip(10, 0, 0, 1);
const uint32_t B = ip(10, 0, 0, 2);
const std::string a = "10.0.0.1";
const std::string b = "10.0.0.2";

using Scheduler = MainCtrlFixture;

// Times (relative to now) at which line appears in the log while advancing step by step.
std::vector<uint64_t> timesOf(platform::VirtualClock& clock, Recorder& rec, const std::string& line,
                              uint64_t span, uint64_t step = 100) {
    std::vector<uint64_t> times;
    // Times are measured from the clock at entry, not from the start of the test.
    const uint64_t origin = clock.nowMs();
    for (uint64_t t = 0; t < span; t += step) {
        // Clearing before each step makes count() report only what fired during that step.
        // Anything logged before the call is lost, and a line seen twice in one step gives two
        // equal times.
        rec.clear();
        clock.advance(step);
        for (size_t i = 0; i < rec.count(line); ++i)
            times.push_back(clock.nowMs() - origin);
    }
    return times;
}

// A reconnect request starts find-device polling every 1800 ms. The tick at 7200 sends nothing: it
// gives state 1 to entity and UI, stops the timer and clears the user flags. No probe follows in
// the next 20 seconds.
TEST_F(Scheduler, FindDevicePollingGivesUpOnFourthTick) {
    start({makeDevice(0, A, DeviceState::Disconnected)});
    scheduler().setUserFlag(0, user_flag::kReconnectRequested);
    // A span of 7100 stops one step short of the give-up tick, which the next lines check on its
    // own.
    EXPECT_EQ(timesOf(clock.clock, rec, "protocol.SendFindDevice " + a, 7100),
              (std::vector<uint64_t>{1800, 3600, 5400}));
    rec.clear();
    advance(100);  // 7200
    EXPECT_EQ(rec.log, (Log{"entity.SetDeviceState " + a + " 1", "ui.SetDeviceStatus " + a + " 1",
                            "entity.GetDeviceCount", "T2"}));
    EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
    EXPECT_EQ(scheduler().userFlags(0), 0);
    rec.clear();
    advance(20000);
    EXPECT_EQ(rec.only("protocol.SendFindDevice"), Log{});
}

// Status and find-device timers are stopped first so their sends do not mix into the log.
// Registration subscribes at once and then every 5000 ms, and at 15000 ms it gives up the same way
// find-device polling does.
TEST_F(Scheduler, RegistrationGivesUpAfterFifteenSeconds) {
    start({makeDevice(0, A, DeviceState::Online, 30000)});
    scheduler().stop(TimerBase::Status, 0);
    scheduler().stop(TimerBase::FindDevice, 0);
    rec.clear();
    scheduler().start(TimerBase::Registration, 0);
    EXPECT_EQ(rec.log, Log{"protocol.SendSubscribe " + a});
    EXPECT_EQ(timesOf(clock.clock, rec, "protocol.SendSubscribe " + a, 14900),
              (std::vector<uint64_t>{5000, 10000}));
    rec.clear();
    advance(100);
    EXPECT_EQ(rec.log, (Log{"entity.SetDeviceState " + a + " 1", "ui.SetDeviceStatus " + a + " 1",
                            "entity.GetDeviceCount", "T2"}));
    EXPECT_FALSE(scheduler().running(TimerBase::Registration, 0));
}

// Status polling sends GetStatus at 1600 and 3200 ms. At 4800 it sets state 2, stops itself and
// starts find-device polling again, which looks the device up by address.
TEST_F(Scheduler, StatusGivesUpAfterFourPointEightSecondsAndSearchesAgain) {
    start({makeDevice(0, A, DeviceState::Online)});
    EXPECT_TRUE(scheduler().running(TimerBase::Status, 0));  // P18 went out at start
    EXPECT_EQ(timesOf(clock.clock, rec, "protocol.SendGetStatus " + a, 4700),
              (std::vector<uint64_t>{1600, 3200}));
    rec.clear();
    advance(100);
    EXPECT_EQ(rec.log, (Log{"entity.SetDeviceState " + a + " 2", "ui.SetDeviceStatus " + a + " 2",
                            "entity.GetDeviceCount", "T9", "entity.FindDeviceByAddress " + a}));
    EXPECT_FALSE(scheduler().running(TimerBase::Status, 0));
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
}

// A device stored as scanning gets a 120000 ms scan guard at start instead of status polling. When
// the guard expires the device gets state 8, and then its session end is handled: connection
// closed, data and page popped, page and job ended, state 5 set and the outcome popped. After
// that, status polling resumes. The guard also writes the debug line checked below.
TEST_F(Scheduler, StoredScanningDeviceGetsDefaultGuard) {
    std::vector<std::string> debug;
    platform::setDebugCapture(
        [&](platform::LogCategory, const std::string& l) { debug.push_back(l); });
    start({makeDevice(0, A, DeviceState::Scanning)});
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
    // Status polling stepped aside for the guard and sent nothing.
    EXPECT_FALSE(scheduler().running(TimerBase::Status, 0));
    advance(119999);
    EXPECT_EQ(rec.log, Log{});
    advance(1);
    EXPECT_EQ(rec.log,
              (Log{"entity.SetDeviceState " + a + " 8", "ui.SetDeviceStatus " + a + " 8",
                   "entity.GetDeviceCount", "T9",
                   // the session end handled for it
                   "protocol.CloseConnection " + a, "entity.FindDeviceByAddress " + a,
                   "protocol.PopScanData " + a, "protocol.PopPage " + a, "entity.EndPage " + a,
                   "entity.EndJob " + a, "entity.SetDeviceState " + a + " 5",
                   "ui.SetDeviceStatus " + a + " 5", "entity.GetDeviceCount", "T6",
                   "entity.PopJobOutcome " + a, "protocol.SendGetStatus " + a}));
    EXPECT_NE(std::find(debug.begin(), debug.end(), "\nStop Scanning!!!! in scheduler.!\n"),
              debug.end());
    // Removes the capture so later tests do not push into this test's destroyed vector.
    platform::setDebugCapture(nullptr);
}

// While a scan guard runs, starting registration or find-device polling still returns 1, but
// nothing is sent and neither timer is left running.
TEST_F(Scheduler, GuardPausesTheOtherTimers) {
    start({makeDevice(0, A, DeviceState::Online)});
    scheduler().start(TimerBase::ScanGuard, 0, 480000);
    rec.clear();
    EXPECT_EQ(scheduler().start(TimerBase::Registration, 0), 1);
    EXPECT_EQ(scheduler().start(TimerBase::FindDevice, 0), 1);
    advance(1800);
    EXPECT_EQ(rec.log, Log{});
    EXPECT_FALSE(scheduler().running(TimerBase::Registration, 0));
    EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
}

TEST_F(Scheduler, RenewalPeriodFromTimeoutAndJitter) {
    // 30000 - 3000 - (random % 4000): between 23001 and 27000.
    const std::pair<uint32_t, uint64_t> table[] = {
        {0, 27000}, {3999, 23001}, {4000, 27000}, {1234, 25766}, {0xFFFFFFFF, 23705}};
    // Each entry restarts the fixture with its random value so the period is drawn afresh. For
    // example, 0xFFFFFFFF % 4000 is 3295, which gives 27000 - 3295 = 23705.
    for (auto [random, period] : table) {
        SCOPED_TRACE(random);
        randomValue = random;
        start({makeDevice(0, A, DeviceState::Online, 30000)});
        // Status polling would restart find-device polling when it gives up.
        scheduler().stop(TimerBase::Status, 0);
        // Find-device polling started with the renewal and gives up at 7200.
        EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
        advance(7200);
        EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
        // Polling must still be off one millisecond before the period and running exactly at it.
        advance(period - 7200 - 1);
        EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
        advance(1);
        EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
        // The renewal keeps running with the period chosen once.
        advance(7200);
        advance(period - 7200);
        EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
    }
}

// With a 2000 ms timeout, 2000 - 3000 - 3999 falls below zero. The test expects the renewal to
// have restarted find-device polling within 1000 ms anyway.
TEST_F(Scheduler, ShortTimeoutRenewsOftenInsteadOfNever) {
    randomValue = 3999;
    start({makeDevice(0, A, DeviceState::Online, 2000)});
    scheduler().stop(TimerBase::FindDevice, 0);
    advance(1000);
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
}

// Start builds timers from each stored state and timeout. Disconnected devices get find-device
// polling and online or busy ones get status polling; device 3, online with a 30000 ms timeout,
// gets both. The resync timer runs on the window, and device 1's entry carries the user id, pin
// and address it was stored with.
TEST_F(Scheduler, RebuildByStoredStateAndTimeout) {
    start({makeDevice(0, A, DeviceState::Disconnected, 0), makeDevice(1, B, DeviceState::Busy, 0),
           makeDevice(2, ip(10, 0, 0, 3), DeviceState::Disconnected, 30000),
           makeDevice(3, ip(10, 0, 0, 4), DeviceState::Online, 30000)});
    auto& s = scheduler();
    EXPECT_TRUE(s.running(TimerBase::FindDevice, 0));
    EXPECT_FALSE(s.running(TimerBase::Status, 0));
    EXPECT_FALSE(s.running(TimerBase::FindDevice, 1));
    EXPECT_TRUE(s.running(TimerBase::Status, 1));
    EXPECT_TRUE(s.running(TimerBase::FindDevice, 2));
    EXPECT_FALSE(s.running(TimerBase::Status, 2));
    EXPECT_TRUE(s.running(TimerBase::FindDevice, 3));
    EXPECT_TRUE(s.running(TimerBase::Status, 3));
    EXPECT_TRUE(manager->window()->timerActive(uintptr_t(TimerBase::Resync)));
    const RegistrationRecord* e = s.entry(1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->userId, "USER1");
    EXPECT_EQ(e->pin, 1234u);
    EXPECT_EQ(e->address, B);
}

// At 600000 ms the device list is reread. Device 1, whose status timer was stopped, gets a
// GetStatus, device 0 keeps find-device polling, and guarded device 2 is not read. The next resync
// comes another 600000 ms later.
TEST_F(Scheduler, ResynchronisationEveryTenMinutes) {
    start({makeDevice(0, A, DeviceState::Disconnected), makeDevice(1, B, DeviceState::Online),
           makeDevice(2, ip(10, 0, 0, 3), DeviceState::Online)});
    scheduler().start(TimerBase::ScanGuard, 2, 900000);
    scheduler().stop(TimerBase::Status, 1);
    advance(599000);
    rec.clear();
    advance(1000);
    EXPECT_EQ(rec.log, (Log{"entity.GetDeviceCount", "entity.GetDevice 0", "entity.GetDevice 1",
                            "protocol.SendGetStatus " + b}));
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
    rec.clear();
    advance(600000);
    EXPECT_EQ(rec.count("entity.GetDevice 0"), 1u);
}

// Adding a device rebuilds the table, but find-device polling for the existing device keeps its
// 1800 ms rhythm instead of restarting.
TEST_F(Scheduler, PollingContinuesOnRebuiltTableWhenDeviceAdded) {
    start({makeDevice(0, A, DeviceState::Disconnected)});
    advance(1800);
    ASSERT_EQ(rec.count("protocol.SendFindDevice " + a), 1u);
    ui->added.push_back(makeDevice(-1, B, DeviceState::Online));
    uiEvent(UIEvent::DeviceAdded);
    rec.clear();
    advance(1800);
    EXPECT_EQ(rec.count("protocol.SendFindDevice " + a), 1u);
}

// Out-of-range indexes, an unknown timer base and tick ids matching no running timer return 0, -1
// or false and cause no calls.
TEST_F(Scheduler, RefusesWhatItDoesNotHave) {
    start({makeDevice(0, A, DeviceState::Online)});
    auto& s = scheduler();
    rec.clear();
    EXPECT_EQ(s.start(TimerBase::Status, 1), 0);
    EXPECT_EQ(s.start(TimerBase::Status, -1), 0);
    EXPECT_EQ(s.start(TimerBase(7), 0), 0);
    EXPECT_EQ(s.setUserFlag(5, 1), 0);
    EXPECT_EQ(s.clearUserFlag(-1, 1), 0);
    EXPECT_EQ(s.userFlags(32), -1);
    EXPECT_FALSE(s.running(TimerBase::ScanGuard, 40));
    for (uintptr_t id : {0u, 2u, 34u, 98u, 130u, 163u, 165u, 999u})
        s.tick(id);
    EXPECT_EQ(rec.log, Log{});
}

TEST_F(Scheduler, UnsubscribeAllRestoresTheEntries) {
    start({makeDevice(0, A, DeviceState::Online), makeDevice(1, B, DeviceState::Disconnected)});
    scheduler().setUserFlag(0, user_flag::kReconnectRequested);
    rec.clear();
    scheduler().unsubscribeAll();
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.SendUnsubscribe " + b}));
    ASSERT_EQ(protocol->unsubscribes.size(), 2u);
    EXPECT_EQ(protocol->unsubscribes[0].timerFlags, 0u);
    EXPECT_EQ(protocol->unsubscribes[0].address, 0u);
    EXPECT_STREQ(protocol->unsubscribes[0].userId, "USER1");
    EXPECT_EQ(scheduler().entry(0)->address, A);
    EXPECT_EQ(scheduler().entry(1)->address, B);
    EXPECT_TRUE(scheduler().running(TimerBase::Status, 0));
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 1));
}

// With no registration ready, a register request asks the UI for one and starts a 10000 ms wait.
// On expiry the UI gets result -4 exactly once and the wait stops.
TEST_F(Scheduler, RegisterRequestWithoutReadyRegistrationStillAnswersAfterTenSeconds) {
    start({});
    uiEvent(UIEvent::RegisterRequested);
    EXPECT_EQ(rec.log, Log{"ui.GetRegistrationRequest"});
    EXPECT_TRUE(scheduler().running(TimerBase::RegistrationWait, 0));
    advance(9999);
    EXPECT_EQ(rec.only("ui.RegistrationResult"), Log{});
    advance(1);
    EXPECT_EQ(rec.log, (Log{"ui.GetRegistrationRequest", "ui.RegistrationResult -4"}));
    EXPECT_FALSE(scheduler().running(TimerBase::RegistrationWait, 0));
    advance(30000);
    EXPECT_EQ(rec.only("ui.RegistrationResult"), Log{"ui.RegistrationResult -4"});
}

// ---- Session and power messages -------------------------------------------------------------

intptr_t send(MainCtrlFixture*, CMainCtrlManager& m, uint32_t message, uintptr_t wParam) {
    // Delivers the message synchronously through the manager's window and returns the handler's
    // result.
    return m.window()->send(message, wParam, 0);
}

// Logoff while device A scans first ends that scan as the guard would, then unsubscribes both
// devices and shuts the network down last. The sequence moves the virtual clock by 300 ms and
// leaves the scheduler inactive.
TEST_F(Scheduler, LogOffDuringScanEndsItThenSignsOff) {
    start({makeDevice(0, A, DeviceState::Scanning), makeDevice(1, B, DeviceState::Online)});
    const uint64_t before = clock.clock.nowMs();
    send(this, *manager, platform::WM_WTSSESSION_CHANGE, uintptr_t(SessionChange::Logoff));
    // Each find starts at the previous hit, so the chain of finds also checks the order.
    const size_t error = rec.find("entity.SetDeviceState " + a + " 8");
    const size_t sessionEnd = rec.find("protocol.CloseConnection " + a, error);
    const size_t unsubscribeA = rec.find("protocol.SendUnsubscribe " + a, sessionEnd);
    const size_t unsubscribeB = rec.find("protocol.SendUnsubscribe " + b, unsubscribeA);
    const size_t network = rec.find("protocol.ShutdownNetwork 0.0.0.0", unsubscribeB);
    EXPECT_EQ(error, 0u);
    EXPECT_NE(network, std::string::npos);
    EXPECT_EQ(network, rec.log.size() - 1);
    EXPECT_EQ(clock.clock.nowMs() - before, 300u);
    EXPECT_FALSE(scheduler().active());

    // Resuming while signed off does not rebuild; logging on again does.
    rec.clear();
    // A resume while signed off returns 1 without rebuilding, whereas logon reopens the sockets
    // before reading the device list.
    EXPECT_EQ(
        send(this, *manager, platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::ResumeSuspend)), 1);
    EXPECT_EQ(rec.log, Log{});
    send(this, *manager, platform::WM_WTSSESSION_CHANGE, uintptr_t(SessionChange::Logon));
    EXPECT_EQ(rec.log.front(), "protocol.ReopenSockets 0.0.0.0");
    EXPECT_EQ(rec.log[1], "entity.GetDeviceCount");
    EXPECT_TRUE(scheduler().active());
}

TEST_F(Scheduler, LockAndUnlockChangeNothing) {
    start({makeDevice(0, A, DeviceState::Online)});
    for (auto change : {SessionChange::Lock, SessionChange::Unlock, SessionChange(99)})
        send(this, *manager, platform::WM_WTSSESSION_CHANGE, uintptr_t(change));
    EXPECT_EQ(rec.log, Log{});
    EXPECT_TRUE(scheduler().active());
}

// An active scan guard makes QuerySuspend return kBroadcastQueryDeny, with no calls and the guard
// left running.
TEST_F(Scheduler, QuerySuspendRefusedDuringScan) {
    start({makeDevice(0, A, DeviceState::LogIn), makeDevice(1, B, DeviceState::Online)});
    scheduler().start(TimerBase::ScanGuard, 0, 480000);
    rec.clear();
    EXPECT_EQ(
        send(this, *manager, platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::QuerySuspend)),
        kBroadcastQueryDeny);
    EXPECT_EQ(rec.log, Log{});
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
}

// Without a scan, QuerySuspend returns 1 after unsubscribing each device and stopping the status,
// renewal and resync timers. Resume and a failed suspend both rebuild from the device list;
// Suspend itself does nothing.
TEST_F(Scheduler, QuerySuspendWithoutScanSignsOffEveryDevice) {
    start({makeDevice(0, A, DeviceState::Online, 30000), makeDevice(1, B, DeviceState::Online)});
    rec.clear();
    EXPECT_EQ(
        send(this, *manager, platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::QuerySuspend)), 1);
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "protocol.SendUnsubscribe " + b}));
    EXPECT_FALSE(scheduler().running(TimerBase::Status, 0));
    EXPECT_FALSE(manager->window()->timerActive(uintptr_t(TimerBase::Renewal)));
    EXPECT_FALSE(manager->window()->timerActive(uintptr_t(TimerBase::Resync)));

    // Waking up (or a failed suspend) builds everything again.
    for (auto event : {PowerEvent::ResumeSuspend, PowerEvent::QuerySuspendFailed}) {
        rec.clear();
        EXPECT_EQ(send(this, *manager, platform::WM_POWERBROADCAST, uintptr_t(event)), 1);
        EXPECT_EQ(Log(rec.log.begin(), rec.log.begin() + 3),
                  (Log{"entity.GetDeviceCount", "entity.GetDevice 0", "entity.GetDevice 1"}));
    }
    rec.clear();
    EXPECT_EQ(send(this, *manager, platform::WM_POWERBROADCAST, uintptr_t(PowerEvent::Suspend)), 1);
    EXPECT_EQ(rec.log, Log{});
}

// QueryEndSession ends A's scan first and unsubscribes both devices last, leaving no find-device
// or status timer running.
TEST_F(Scheduler, QueryEndSessionStopsAll) {
    start({makeDevice(0, A, DeviceState::Scanning), makeDevice(1, B, DeviceState::Disconnected)});
    EXPECT_EQ(send(this, *manager, platform::WM_QUERYENDSESSION, 0), 1);
    EXPECT_EQ(rec.log.front(), "entity.SetDeviceState " + a + " 8");
    EXPECT_EQ(Log(rec.log.end() - 2, rec.log.end()),
              (Log{"protocol.SendUnsubscribe " + a, "protocol.SendUnsubscribe " + b}));
    EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 1));
    EXPECT_FALSE(scheduler().running(TimerBase::Status, 0));
}

// Shutdown unsubscribes before clearing the UI and shutting down network and entity. It also drops
// the scheduler, so 700000 ms later no timer has fired.
TEST_F(Scheduler, ShutdownStopsSchedulerBeforeComponents) {
    start({makeDevice(0, A, DeviceState::Online)});
    int32_t unused = 0;
    manager->RequestMainCtrlService(id(MainCtrlRequest::Shutdown), &unused, 0);
    EXPECT_EQ(rec.log, (Log{"protocol.SendUnsubscribe " + a, "ui.ClearAll",
                            "protocol.ShutdownNetwork 0.0.0.0", "entity.Shutdown"}));
    EXPECT_EQ(manager->scheduler(), nullptr);
    rec.clear();
    advance(700000);
    EXPECT_EQ(rec.log, Log{});
}

}  // namespace
}  // namespace pellux::testing
