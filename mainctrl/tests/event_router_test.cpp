/*
 * Drives the main control's event routing through fake protocol, entity and UI components, and
 * checks each event by the ordered log of requests that the fakes record. Each test calls start()
 * with the stored devices it needs and then sends protocol, UI or window events. It compares
 * rec.log, or the lines picked out by rec.only, rec.has and rec.find, against the requests
 * expected in order. advance() moves the fake clock so that window timers fire, boxes collects the
 * message boxes shown, and duringBox runs code while a box is open. Timer and flag state is read
 * back through scheduler().
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "common/requests.h"
#include "fake_components.h"
#include "mainctrl/messages.h"
#include "mainctrl/scheduler.h"
#include "platform/event_loop.h"
#include "platform/log.h"

namespace pellux::testing {
namespace {

using Log = std::vector<std::string>;
// Addresses as numbers for the events and as dotted text for the log lines. C is never stored, so
// it stands for a scanner the entity does not know.
const uint32_t A = ip(10, 0, 0, 1);
const uint32_t B = ip(10, 0, 0, 2);
const uint32_t C = ip(10, 0, 0, 3);
const std::string a = "10.0.0.1";
const std::string b = "10.0.0.2";
const std::string c = "10.0.0.3";

using EventRouting = MainCtrlFixture;

// ---- Device state change and the tray -------------------------------------------------------

TEST_F(EventRouting, OneDeviceTrayFollowsEveryState) {
    // Each pair is a state sent in kMsgDeviceState and the tray line expected with one stored
    // device. Every state change sets the entity, tells the UI, counts the devices and then
    // updates the tray.
    const std::pair<int, int> table[] = {{1, 2}, {2, 9}, {3, 4}, {4, 5},
                                         {5, 6}, {6, 7}, {7, 8}, {8, 9}};
    start({makeDevice(0, A, DeviceState::Online)});
    for (auto [state, tray] : table) {
        rec.clear();
        // wParam carries the address and lParam the new state.
        manager->window()->send(kMsgDeviceState, A, state);
        const std::string s = std::to_string(state);
        EXPECT_EQ(rec.log,
                  (Log{"entity.SetDeviceState " + a + " " + s, "ui.SetDeviceStatus " + a + " " + s,
                       "entity.GetDeviceCount", "T" + std::to_string(tray)}));
        // The stored record takes the new state as well as the UI.
        EXPECT_EQ(stored(0).state, state);
    }
    rec.clear();
    // A state of 0 is not in the table and produces no tray line.
    manager->window()->send(kMsgDeviceState, A, 0);
    EXPECT_EQ(rec.only("T"), Log{});
}

// With the wire trace on, each real change of a stored device's state is one line; repeats
// and unknown addresses give none. Off, nothing is looked up for it.
TEST_F(EventRouting, StateChangesTracedWhileTraceIsOn) {
    std::vector<std::string> trace;
    // Only the protocol-trace category is captured, so other debug output does not disturb the
    // comparison.
    platform::setDebugCapture([&](platform::LogCategory category, const std::string& line) {
        if (category == platform::LogCategory::ProtocolTrace)
            trace.push_back(line);
    });
    start({makeDevice(0, A, DeviceState::Online)});
    // With the trace rule off, a change produces no line, and the address is not even looked up.
    manager->window()->send(kMsgDeviceState, A, int32_t(DeviceState::Scanning));
    EXPECT_EQ(trace, Log{});
    EXPECT_FALSE(rec.has("entity.FindDeviceByAddress " + a));
    platform::setDebugRulesForTesting("pellux.protocol.trace.debug=true");
    // The repeated LogIn is no change, and C has no stored state, so only two lines should result.
    for (auto state : {DeviceState::LogIn, DeviceState::LogIn, DeviceState::Online})
        manager->window()->send(kMsgDeviceState, A, int32_t(state));
    manager->window()->send(kMsgDeviceState, C, int32_t(DeviceState::Online));
    // The rule and the capture are reset so that later tests run without tracing.
    platform::setDebugRulesForTesting("");
    platform::setDebugCapture({});
    EXPECT_EQ(trace, (Log{"10.0.0.1: Scanning -> LogIn", "10.0.0.1: LogIn -> Online"}));
}

// With two stored devices, the busy status still updates the device, but the log ends at the count
// lookup. No tray line follows, unlike with one device.
TEST_F(EventRouting, TwoDevicesBusyKeepsSummaryTray) {
    start({makeDevice(0, A, DeviceState::Online), makeDevice(1, B, DeviceState::Online)});
    queueStatus(0, 1, 0, 0);
    protocolEvent(ProtocolEvent::StatusReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopStatus " + a, "entity.FindDeviceByAddress " + a,
                            "entity.SetDeviceState " + a + " 4", "ui.SetDeviceStatus " + a + " 4",
                            "entity.GetDeviceCount"}));
}

// A single busy device gets its own tray line.
TEST_F(EventRouting, OneDeviceBusyShowsBusyTray) {
    start({makeDevice(0, A, DeviceState::Online)});
    queueStatus(1, 0, 0, 0);
    protocolEvent(ProtocolEvent::StatusTrap, A);
    EXPECT_EQ(rec.only("T"), Log{"T5"});
}

// An unsubscribe reply from an unstored address still sets and shows a state for that address and
// updates the tray. The stored device A keeps its state.
TEST_F(EventRouting, UnknownAddressStillReachesTrayWithOneDevice) {
    start({makeDevice(0, A, DeviceState::Online)});
    protocolEvent(ProtocolEvent::UnsubscribeReply, C);
    EXPECT_EQ(rec.log, (Log{"entity.SetDeviceState " + c + " 1", "ui.SetDeviceStatus " + c + " 1",
                            "entity.GetDeviceCount", "T2"}));
    EXPECT_EQ(stored(0).state, int32_t(DeviceState::Online));
}

TEST_F(EventRouting, IgnoredEventsRequestNothing) {
    start({makeDevice(0, A, DeviceState::Online)});
    // These protocol and UI event codes, and entity event 1, are not handled: none of them reaches
    // a fake.
    for (int e : {0, 18, 26, -1})
        protocol->fire(e, A);
    for (int e : {0, 10, 11})
        ui->fire(e, A);
    manager->window()->send(kMsgEntityEvent, 1, intptr_t(A));
    EXPECT_EQ(rec.log, Log{});
}

// ---- Subscribe response ----------------------------------------------------------------------

TEST_F(EventRouting, SubscribeSuccessFromUnknownStateStartsStatusPolling) {
    // From an Unknown state with no timeout stored, a success asks for the timeout, sets and shows
    // the state, updates the tray and starts status polling with an immediate request.
    start({makeDevice(0, A, DeviceState::Unknown)});
    protocol->subscribeResults.push_back(0);
    const uint64_t before = clock.clock.nowMs();
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
                            "protocol.SendGetTimeout " + a, "entity.SetDeviceState " + a + " 2",
                            "ui.SetDeviceStatus " + a + " 2", "entity.GetDeviceCount", "T9",
                            "protocol.SendGetStatus " + a}));
    // The gettimeout request is followed by a blocking 110 ms wait.
    EXPECT_EQ(clock.clock.nowMs() - before, 110u);
    // Timer index 0 is the first stored device.
    EXPECT_TRUE(scheduler().running(TimerBase::Status, 0));
}

TEST_F(EventRouting, SubscribeSuccessByStoredStateAndTimeout) {
    struct Case {
        DeviceState stored;
        int32_t timeout;
        Log expected;
    };
    // The rows show that gettimeout is sent only when the stored timeout is 0. The state is set
    // and polling started only when the stored state is Unknown or Disconnected.
    const Case cases[] = {
        // Disconnected counts as Unknown.
        {DeviceState::Disconnected,
         0,
         {"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
          "protocol.SendGetTimeout " + a, "entity.SetDeviceState " + a + " 2",
          "ui.SetDeviceStatus " + a + " 2", "entity.GetDeviceCount", "T9",
          "protocol.SendGetStatus " + a}},
        // A known timeout needs no gettimeout; an Online device keeps its state.
        {DeviceState::Unknown,
         30000,
         {"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
          "entity.SetDeviceState " + a + " 2", "ui.SetDeviceStatus " + a + " 2",
          "entity.GetDeviceCount", "T9", "protocol.SendGetStatus " + a}},
        {DeviceState::Online,
         0,
         {"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
          "protocol.SendGetTimeout " + a}},
        {DeviceState::Online,
         30000,
         {"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.stored));
        start({makeDevice(0, A, k.stored, k.timeout)});
        // Any status polling left over from start() is stopped, so the running timer reflects only
        // the reply.
        scheduler().stop(TimerBase::Status, 0);
        protocol->subscribeResults.push_back(0);
        protocolEvent(ProtocolEvent::SubscribeReply, A);
        EXPECT_EQ(rec.log, k.expected);
    }
}

// A successful subscribe stops the registration retry. 20000 ms of clock is four 5000 ms
// registration periods, and none of them sends a subscribe.
TEST_F(EventRouting, SubscribeStopsRegistrationRetry) {
    start({makeDevice(0, A, DeviceState::Online, 30000)});
    scheduler().start(TimerBase::Registration, 0);
    protocol->subscribeResults.push_back(0);
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_FALSE(scheduler().running(TimerBase::Registration, 0));
    rec.clear();
    advance(20000);
    EXPECT_EQ(rec.count("protocol.SendSubscribe " + a), 0u);
}

// A refusal without a reconnect request only marks the device and shows no box.
TEST_F(EventRouting, SubscribeRefusedWithoutReconnectShowsNoBox) {
    start({makeDevice(0, A, DeviceState::Online)});
    protocol->subscribeResults.push_back(-1);
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
                            "entity.SetDeviceState " + a + " 1", "ui.SetDeviceStatus " + a + " 1",
                            "entity.GetDeviceCount", "T2"}));
    EXPECT_TRUE(boxes.empty());

    // Already disconnected: the state is not set again.
    rec.clear();
    // A second refusal, -2 here, finds the device already in that state and only looks it up.
    protocol->subscribeResults.push_back(-2);
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_EQ(rec.log,
              (Log{"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a}));
}

// RefreshRequested on a disconnected device sets the reconnect flag, and only then does an ID
// refusal bring up a box.
TEST_F(EventRouting, IdInUseAfterRefreshShowsOneBoxPerDevice) {
    start({makeDevice(0, A, DeviceState::Disconnected)});
    // The refresh is what sets kReconnectRequested, checked just below.
    uiEvent(UIEvent::RefreshRequested);
    ASSERT_EQ(scheduler().userFlags(0) & user_flag::kReconnectRequested,
              int32_t(user_flag::kReconnectRequested));
    // A second refusal while the box is open only sets the state.
    int nested = 0;
    // duringBox runs while the box is open. It checks the open-box flag and delivers one nested
    // refusal, which must not open a second box.
    duringBox = [&] {
        EXPECT_EQ(scheduler().userFlags(0) & user_flag::kIdMessageOpen,
                  int32_t(user_flag::kIdMessageOpen));
        if (nested++ == 0) {
            protocol->subscribeResults.push_back(-1);
            protocolEvent(ProtocolEvent::SubscribeReply, A);
        }
    };
    // The stored state is moved off Disconnected so that the first refusal sets the state again,
    // as the expected log shows.
    stored(0).state = int32_t(DeviceState::Online);
    protocol->subscribeResults.push_back(-1);
    rec.clear();
    protocolEvent(ProtocolEvent::SubscribeReply, A);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Korvane Pellux: 10.0.0.1");
    EXPECT_EQ(boxes[0].text,
              "You cannot use the network scanner, because your ID is already used in the network "
              "scanner.\r\nPlease remove the device and readd the device with a new ID using Add "
              "Device Wizard.");
    EXPECT_EQ(boxes[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
    // The nested refusal, which comes after the box line, only pops and looks up.
    EXPECT_EQ(rec.log,
              (Log{"protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a,
                   "entity.SetDeviceState " + a + " 1", "ui.SetDeviceStatus " + a + " 1",
                   "entity.GetDeviceCount", "T2", "BOX Korvane Pellux: 10.0.0.1",
                   "protocol.PopSubscribeResult " + a, "entity.FindDeviceByAddress " + a}));
    // Once the box closes, both the open-box flag and the spent reconnect flag are clear.
    EXPECT_EQ(scheduler().userFlags(0), 0);

    // The reconnect request was used up: a later refusal shows nothing.
    protocol->subscribeResults.push_back(-1);
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_EQ(boxes.size(), 1u);
}

// A -3 result from the unknown address C unsubscribes it with an empty user ID.
TEST_F(EventRouting, SubscribeFromUnknownScannerServesWizardOrUnsubscribes) {
    start({makeDevice(0, A, DeviceState::Online)});
    protocol->subscribeResults.push_back(-3);
    protocolEvent(ProtocolEvent::SubscribeReply, C);
    EXPECT_EQ(rec.log, (Log{"protocol.PopSubscribeResult " + c, "entity.FindDeviceByAddress " + c,
                            "protocol.SendUnsubscribe " + c}));
    ASSERT_EQ(protocol->unsubscribes.size(), 1u);
    EXPECT_EQ(protocol->unsubscribes[0].userId[0], 0);

    // The wizard then registers C. Its subscribe record holds address 0, while the request goes to
    // C as the log line shows.
    ui->registrationReady = true;
    ui->registration.address = C;
    copyText(ui->registration.userId, "NEWID");
    uiEvent(UIEvent::RegisterRequested);
    ASSERT_EQ(protocol->subscribes.size(), 1u);
    EXPECT_EQ(protocol->subscribes.back().address, 0u);
    EXPECT_EQ(rec.only("protocol.SendSubscribe "), Log{"protocol.SendSubscribe " + c});
    rec.clear();
    protocol->subscribeResults.push_back(0);
    // While the wizard waits, a success from C goes to the wizard as result 0 instead of to a
    // stored device.
    protocolEvent(ProtocolEvent::SubscribeReply, C);
    EXPECT_EQ(rec.log, (Log{"protocol.PopSubscribeResult " + c, "entity.FindDeviceByAddress " + c,
                            "ui.RegistrationResult 0"}));
    // The wait is over: no -4 follows.
    advance(20000);
    EXPECT_EQ(rec.only("ui.RegistrationResult"), Log{"ui.RegistrationResult 0"});
}

// A subscribe reply whose result the protocol no longer holds is no success: the wizard hears
// of an unknown error, and a stored device is not taken for registered.
TEST_F(EventRouting, SubscribeReplyWithoutResultIsAFailure) {
    // No result is queued for either reply, so each pop finds none.
    start({makeDevice(0, A, DeviceState::Unknown)});
    ui->registrationReady = true;
    ui->registration.address = C;
    uiEvent(UIEvent::RegisterRequested);
    rec.clear();
    protocolEvent(ProtocolEvent::SubscribeReply, C);
    // The wizard's registration hears -5.
    EXPECT_EQ(rec.log, (Log{"protocol.PopSubscribeResult " + c, "entity.FindDeviceByAddress " + c,
                            "ui.RegistrationResult -5"}));

    rec.clear();
    // Stored device A is not treated as registered: it gets no status request and ends up
    // Disconnected.
    protocolEvent(ProtocolEvent::SubscribeReply, A);
    EXPECT_EQ(rec.only("protocol.SendGetStatus"), Log{}) << "no gettimeout";
    EXPECT_EQ(stored(0).state, int32_t(DeviceState::Disconnected));
}

// ---- Timeout, location, firmware ------------------------------------------------------------

TEST_F(EventRouting, TimeoutIsStoredAndStartsRenewal) {
    // The scanner reports 30, which is stored as 30000 ms. The entity record and the UI entry are
    // updated, and the renewal begins.
    start({makeDevice(0, A, DeviceState::Online)});
    scheduler().stop(TimerBase::Status, 0);
    protocol->timeouts.push_back(30);
    protocolEvent(ProtocolEvent::TimeoutReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopTimeout " + a, "entity.FindDeviceByAddress " + a,
                            "entity.UpdateDevice 0 " + a + " 3", "ui.ReplaceDeviceEntry " + a}));
    EXPECT_EQ(stored(0).registrationTimeoutMs, 30000);
    // Renewal starts find-device polling at once.
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));

    // A value beyond the field is held at its largest instead of wrapping negative.
    protocol->timeouts.push_back(0xFFFFFFFFu);
    protocolEvent(ProtocolEvent::TimeoutTrap, A);
    EXPECT_EQ(stored(0).registrationTimeoutMs, 2147483000);

    rec.clear();
    protocol->timeouts.push_back(30);
    // A trap from the unknown C pops the value and changes nothing.
    protocolEvent(ProtocolEvent::TimeoutTrap, C);
    EXPECT_EQ(rec.log, (Log{"protocol.PopTimeout " + c, "entity.FindDeviceByAddress " + c}));
}

TEST_F(EventRouting, LocationAndFirmwareLandInTheirFields) {
    start({makeDevice(0, A, DeviceState::Online)});
    // 52 'L's land at record offsets 160 to 211, and 20 'F's at 313 to 332. The zero after each
    // shows that the texts are not run together.
    protocol->location.assign(52, 'L');
    protocol->firmware.assign(20, 'F');
    protocolEvent(ProtocolEvent::LocationTrap, A);
    protocolEvent(ProtocolEvent::FirmwareTrap, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopLocation " + a, "entity.FindDeviceByAddress " + a,
                            "entity.UpdateDevice 0 " + a + " 3", "ui.ReplaceDeviceEntry " + a,
                            "protocol.PopFirmwareVersion " + a, "entity.FindDeviceByAddress " + a,
                            "entity.UpdateDevice 0 " + a + " 3", "ui.ReplaceDeviceEntry " + a}));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&stored(0));
    EXPECT_EQ(bytes[160], 'L');
    EXPECT_EQ(bytes[211], 'L');
    EXPECT_EQ(bytes[212], 0);  // the rest of the 104-byte block is zero
    EXPECT_EQ(bytes[313], 'F');
    EXPECT_EQ(bytes[332], 'F');
    EXPECT_EQ(bytes[333], 0);  // the firmware text stays terminated
    // Writing both texts leaves the discovery address at A.
    EXPECT_EQ(stored(0).discovery.address, A);
}

// ---- Device found, address announced, restart, connection request ---------------------------

TEST_F(EventRouting, DeviceFoundAtSameAddressRegisters) {
    // Starting with a disconnected device begins find-device polling for it.
    start({makeDevice(0, A, DeviceState::Disconnected)});
    ASSERT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
    // ID 1 is the ID that these tests match to the stored device, while 77 below matches none.
    queueId(1);
    protocolEvent(ProtocolEvent::DeviceIdReply, A);
    // A reply at the device's own address stops the search, subscribes with the stored user ID and
    // PIN, and starts the registration retry.
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            "protocol.SendSubscribe " + a}));
    EXPECT_FALSE(scheduler().running(TimerBase::FindDevice, 0));
    EXPECT_TRUE(scheduler().running(TimerBase::Registration, 0));
    ASSERT_EQ(protocol->subscribes.size(), 1u);
    EXPECT_STREQ(protocol->subscribes[0].userId, "USER1");
    EXPECT_EQ(protocol->subscribes[0].pin, 1234u);

    rec.clear();
    // An unmatched ID is looked up and then dropped.
    queueId(77);  // nobody we know
    protocolEvent(ProtocolEvent::DeviceIdReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid"}));
}

// Found at a new address during log-in, the page and job open at the old address are ended first
// and the old connection and session are closed. The record then moves to B as disconnected and
// subscribes there.
TEST_F(EventRouting, DeviceFoundAtNewAddressWhileLoggingIn) {
    start({makeDevice(0, A, DeviceState::LogIn)});
    queueId(1);
    protocolEvent(ProtocolEvent::DeviceIdReply, B);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            // page end, then document end for the old address
                            "protocol.PopScanData " + a, "protocol.PopPage " + a,
                            "entity.EndPage " + a, "entity.EndJob " + a,
                            "entity.SetDeviceState " + a + " 5", "ui.SetDeviceStatus " + a + " 5",
                            "entity.GetDeviceCount", "T6", "entity.PopJobOutcome " + a,
                            // the old connection and session slot go
                            "protocol.CloseConnection " + a, "protocol.CloseSession " + a,
                            "entity.UpdateDevice 0 " + b + " 1", "ui.ReplaceDeviceEntry " + b,
                            "protocol.SendSubscribe " + b}));
    EXPECT_EQ(stored(0).discovery.address, B);
    EXPECT_EQ(stored(0).state, int32_t(DeviceState::Disconnected));
    // The scheduler entry follows the new address, so the registration retry 5000 ms later
    // subscribes at B.
    EXPECT_EQ(scheduler().entry(0)->address, B);
    advance(5000);
    EXPECT_EQ(rec.log.back(), "protocol.SendSubscribe " + b);
}

TEST_F(EventRouting, AddressAnnounced) {
    start({makeDevice(0, A, DeviceState::Online)});
    queueId(1);
    // At the same address, an address trap resets the state and resubscribes.
    protocolEvent(ProtocolEvent::AddressTrap, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            "entity.SetDeviceState " + a + " 1", "ui.SetDeviceStatus " + a + " 1",
                            "entity.GetDeviceCount", "T2", "protocol.SendSubscribe " + a}));

    rec.clear();
    queueId(1);
    // At a new address, the record is updated instead of the state, and the scheduler entry moves
    // to B.
    protocolEvent(ProtocolEvent::AddressTrap, B);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            "entity.UpdateDevice 0 " + b + " 1", "ui.ReplaceDeviceEntry " + b,
                            "protocol.SendSubscribe " + b}));
    EXPECT_EQ(scheduler().entry(0)->address, B);
}

// A startup trap from a new address ends the running scan at the old one, stops its guard, moves
// the record to C and subscribes there after a random wait.
TEST_F(EventRouting, ScannerRestartedWaitsRandomlyBeforeRegistering) {
    std::vector<std::string> debug;
    platform::setDebugCapture(
        [&](platform::LogCategory, const std::string& l) { debug.push_back(l); });
    start({makeDevice(0, A, DeviceState::Scanning), makeDevice(1, B, DeviceState::Online)});
    ASSERT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
    // 3005 % 3000 is 5, so the blocking wait on the fake clock is 105 ms, and that is the value
    // the debug line reports.
    randomValue = 3005;  // 100 + 3005 % 3000
    queueId(1);
    const uint64_t before = clock.clock.nowMs();
    protocolEvent(ProtocolEvent::StartupTrap, C);
    EXPECT_EQ(clock.clock.nowMs() - before, 105u);
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
    // With two devices stored, the state change stops at the count lookup and no tray line
    // appears.
    EXPECT_EQ(
        rec.log,
        (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid", "protocol.PopScanData " + a,
             "protocol.PopPage " + a, "entity.EndPage " + a, "entity.EndJob " + a,
             "entity.SetDeviceState " + a + " 5", "ui.SetDeviceStatus " + a + " 5",
             "entity.GetDeviceCount", "entity.PopJobOutcome " + a, "protocol.CloseConnection " + a,
             "protocol.CloseSession " + a, "entity.UpdateDevice 0 " + c + " 1",
             "ui.ReplaceDeviceEntry " + c, "protocol.SendSubscribe " + c}));
    EXPECT_NE(std::find(debug.begin(), debug.end(), "random delay = 105\n"), debug.end());
    platform::setDebugCapture(nullptr);
}

// The known address is connected at once.
TEST_F(EventRouting, ConnectionRequestMovesDeviceThenConnects) {
    start({makeDevice(0, A, DeviceState::Online)});
    queueId(1);
    protocolEvent(ProtocolEvent::ConnectionRequest, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            "protocol.ConnectScanner " + a}));
    rec.clear();
    queueId(1);
    // The second request comes from B, the device's new address.
    protocolEvent(ProtocolEvent::ConnectionRequest, B);
    // The connection at the old address is closed: a request from each new address must not
    // leave one more open connection behind.
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                            "protocol.CloseConnection " + a, "protocol.CloseSession " + a,
                            "entity.UpdateDevice 0 " + b + " 3", "ui.ReplaceDeviceEntry " + b,
                            "protocol.ConnectScanner " + b}));
    rec.clear();
    queueId(9);
    // An unmatched ID gets no connection.
    protocolEvent(ProtocolEvent::ConnectionRequest, C);
    EXPECT_EQ(rec.log, (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid"}));
}

// Contacted from a new address while scanning, the device first has its scan ended as at a
// document end. Its guard stops before the move and the new connection.
TEST_F(EventRouting, ConnectionRequestFromNewAddressEndsTheScanAtTheOldOne) {
    start({makeDevice(0, A, DeviceState::Scanning)});
    ASSERT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
    queueId(1);
    protocolEvent(ProtocolEvent::ConnectionRequest, B);
    EXPECT_EQ(rec.log,
              (Log{"protocol.PopDeviceId 0.0.0.0", "entity.FindDeviceByUid",
                   "protocol.PopScanData " + a, "protocol.PopPage " + a, "entity.EndPage " + a,
                   "entity.EndJob " + a, "entity.SetDeviceState " + a + " 5",
                   "ui.SetDeviceStatus " + a + " 5", "entity.GetDeviceCount", "T6",
                   "entity.PopJobOutcome " + a, "protocol.CloseConnection " + a,
                   "protocol.CloseSession " + a, "entity.UpdateDevice 0 " + b + " 5",
                   "ui.ReplaceDeviceEntry " + b, "protocol.ConnectScanner " + b}));
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
}

// ---- A scan session -------------------------------------------------------------------------

TEST_F(EventRouting, PreferencesAnswerAndGuard) {
    start({makeDevice(0, A, DeviceState::Online)});
    // A preference request is answered with the preference stored for the address, and a scan
    // guard starts for the coming session.
    protocolEvent(ProtocolEvent::ClientPrefRequest, A);
    EXPECT_EQ(rec.log, (Log{"entity.GetPreferenceByAddress " + a, "protocol.SendClientPref " + a}));
    ASSERT_EQ(protocol->clientPrefs.size(), 1u);
    EXPECT_EQ(protocol->clientPrefs[0].xResolution, 300);
    EXPECT_STREQ(protocol->clientPrefs[0].destinations[0], "1Viewer");
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));

    rec.clear();
    protocol->applicationName = "1PaperPort";
    // The application request picks the preference by the destination name that the protocol
    // holds.
    protocolEvent(ProtocolEvent::ClientPrefAppRequest, A);
    EXPECT_EQ(rec.log,
              (Log{"protocol.PopApplicationName " + a, "entity.GetPreferenceForDestination " + a,
                   "protocol.SendClientPref " + a}));
    EXPECT_EQ(entity->lastDestination, "1PaperPort");

    // An unknown address gets an empty block and no guard.
    rec.clear();
    protocolEvent(ProtocolEvent::ClientPrefRequest, C);
    EXPECT_EQ(rec.log, (Log{"entity.GetPreferenceByAddress " + c, "protocol.SendClientPref " + c}));
    // The unknown address C is still answered, but with a zero-filled block.
    EXPECT_EQ(protocol->clientPrefs.back().xResolution, 0);
}

// One whole push scan: session open, document start, a page, two data blocks, page end and
// document end, each checked by its requests in order.
TEST_F(EventRouting, FullPushScan) {
    start({makeDevice(0, A, DeviceState::Online)});
    protocolEvent(ProtocolEvent::SessionOpen, A);
    protocolEvent(ProtocolEvent::DocumentStart, A);
    protocol->pages.push_back(PageRecord{});
    protocolEvent(ProtocolEvent::PageStart, A);
    protocol->scanData.resize(2);
    protocolEvent(ProtocolEvent::ScanData, A);
    protocol->pages.push_back(PageRecord{});
    protocolEvent(ProtocolEvent::PageEnd, A);
    protocolEvent(ProtocolEvent::DocumentEnd, A);
    EXPECT_EQ(rec.log, (Log{
                           "entity.SetDeviceState " + a + " 5",
                           "ui.SetDeviceStatus " + a + " 5",
                           "entity.GetDeviceCount",
                           "T6",
                           "entity.FindDeviceByAddress " + a,  // open
                           "protocol.PopDocumentStart " + a,
                           "entity.StartJob " + a,
                           "entity.SetDeviceState " + a + " 6",
                           "ui.SetDeviceStatus " + a + " 6",
                           "entity.GetDeviceCount",
                           "T7",
                           "entity.FindDeviceByAddress " + a,  // doc
                           "protocol.PopPage " + a,
                           "entity.StartPage " + a,
                           "ui.SetProgress 0 0",  // page
                           "protocol.PopScanData " + a,
                           "entity.SaveScanData " + a,
                           "ui.SetProgress 0 42",
                           "protocol.PopScanData " + a,
                           "entity.SaveScanData " + a,
                           "ui.SetProgress 0 42",
                           // data: the second pop left a count of 0, so no third pop
                           "protocol.PopScanData " + a,  // page end: drains what is left (nothing)
                           "protocol.PopPage " + a,
                           "entity.EndPage " + a,
                           "ui.SetProgress 0 100",  // page end
                           "entity.EndJob " + a,
                           "ui.SetProgress 0 0",
                           "entity.SetDeviceState " + a + " 5",
                           "ui.SetDeviceStatus " + a + " 5",
                           "entity.GetDeviceCount",
                           "T6",
                           "entity.PopJobOutcome " + a,
                       }));
    // After the document end, the guard still runs, covering the open session.
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
}

TEST_F(EventRouting, ScanDataGuardPeriods) {
    start({makeDevice(0, A, DeviceState::Online)});
    // An open job in the entity is what lets data and pages start a guard.
    entity->jobs[A] = true;
    protocol->scanData.resize(1);
    protocolEvent(ProtocolEvent::ScanData, A);
    // A data block guards for 120 s, a page start for 480 s.
    advance(119999);
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
    advance(1);
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));

    // The expiry ended the job; a new one starts.
    entity->jobs[A] = true;
    protocol->pages.push_back(PageRecord{});
    protocolEvent(ProtocolEvent::PageStart, A);
    advance(479999);
    EXPECT_TRUE(scheduler().running(TimerBase::ScanGuard, 0));
    advance(1);
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
}

// Without an open job in the entity, data and page starts are passed on but start no guard.
TEST_F(EventRouting, ScanDataWithoutJobStartsNoGuard) {
    start({makeDevice(0, A, DeviceState::Online)});
    protocol->scanData.resize(2);
    protocolEvent(ProtocolEvent::ScanData, A);
    // Two blocks, two pops: the count 0 after the second says nothing is left.
    EXPECT_EQ(rec.log, (Log{"protocol.PopScanData " + a, "entity.SaveScanData " + a,
                            "protocol.PopScanData " + a, "entity.SaveScanData " + a}));
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
    rec.clear();
    protocol->pages.push_back(PageRecord{});
    protocolEvent(ProtocolEvent::PageStart, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopPage " + a, "entity.StartPage " + a}));
    EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
}

// For each stored state, a session end closes the connection first and ends the open job only for
// Scanning and Error. It then stops the guard and restarts status polling with an immediate
// request.
TEST_F(EventRouting, SessionEndFinishesOpenDocumentOnlyWhileScanning) {
    struct Case {
        DeviceState stored;
        bool finishes;
    };
    for (Case k : {Case{DeviceState::Scanning, true}, Case{DeviceState::LogIn, false},
                   Case{DeviceState::Online, false}, Case{DeviceState::Error, true}}) {
        SCOPED_TRACE(int(k.stored));
        start({makeDevice(0, A, k.stored)});
        // The 480000 ms guard is started by hand so that its stop can be checked whatever the
        // state.
        scheduler().start(TimerBase::ScanGuard, 0, 480000);
        entity->jobs[A] = true;
        protocolEvent(ProtocolEvent::SessionEnd, A);
        EXPECT_EQ(rec.log.front(), "protocol.CloseConnection " + a);
        EXPECT_EQ(rec.has("entity.EndJob " + a), k.finishes);
        EXPECT_EQ(rec.log.back(), "protocol.SendGetStatus " + a);
        EXPECT_FALSE(scheduler().running(TimerBase::ScanGuard, 0));
        EXPECT_TRUE(scheduler().running(TimerBase::Status, 0));
    }
    // The user's Terminate and the scanner's cancel end a session the same way.
    for (auto end : {0, 1}) {
        start({makeDevice(0, A, DeviceState::LogIn)});
        if (end == 0)
            uiEvent(UIEvent::TerminateScan, A);
        else
            protocolEvent(ProtocolEvent::JobCancel, A);
        EXPECT_EQ(rec.log, (Log{"protocol.CloseConnection " + a, "entity.FindDeviceByAddress " + a,
                                "protocol.SendGetStatus " + a}));
    }
    // From C, only the connection is closed and the address looked up.
    rec.clear();
    protocolEvent(ProtocolEvent::SessionEnd, C);
    EXPECT_EQ(rec.log, (Log{"protocol.CloseConnection " + c, "entity.FindDeviceByAddress " + c}));
}

// A lost connection while Busy sets a new state, closes the connection a second time and ends with
// a status request.
TEST_F(EventRouting, ConnectionLostWhileBusyExpiresGuard) {
    start({makeDevice(0, A, DeviceState::Busy)});
    protocolEvent(ProtocolEvent::ConnectionLost, A);
    ASSERT_GE(rec.log.size(), 7u);
    EXPECT_EQ(Log(rec.log.begin(), rec.log.begin() + 7),
              (Log{"protocol.CloseConnection " + a, "entity.FindDeviceByAddress " + a,
                   "entity.SetDeviceState " + a + " 8", "ui.SetDeviceStatus " + a + " 8",
                   "entity.GetDeviceCount", "T9", "protocol.CloseConnection " + a}));
    EXPECT_EQ(rec.log.back(), "protocol.SendGetStatus " + a);

    // While Scanning or Online, only the connection is closed and the address looked up.
    for (DeviceState s : {DeviceState::Scanning, DeviceState::Online}) {
        start({makeDevice(0, A, s)});
        protocolEvent(ProtocolEvent::ConnectionLost, A);
        EXPECT_EQ(rec.log,
                  (Log{"protocol.CloseConnection " + a, "entity.FindDeviceByAddress " + a}));
    }
}

// ---- Status with a guard --------------------------------------------------------------------

TEST_F(EventRouting, PaperJamWhileScanningCutsGuardToTenSeconds) {
    // A scanner error during a session sets the error state and cuts the guard to 10000 ms.
    // Nothing happens for 9999 ms, and the expiry at 10000 ms sets the next state.
    start({makeDevice(0, A, DeviceState::Scanning)});
    queueStatus(0, 0, 0, 1);
    protocolEvent(ProtocolEvent::StatusReply, A);
    EXPECT_EQ(rec.log, (Log{"protocol.PopStatus " + a, "entity.FindDeviceByAddress " + a,
                            "entity.SetDeviceState " + a + " 7", "ui.SetDeviceStatus " + a + " 7",
                            "entity.GetDeviceCount", "T8"}));
    rec.clear();
    advance(9999);
    EXPECT_EQ(rec.log, Log{});
    advance(1);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log[0], "entity.SetDeviceState " + a + " 8");
}

// 100000 ms into the 120000 ms guard, an idle reply with the guard running decides Unknown and
// restarts the guard at 10000 ms, so the expiry falls at 110000 ms instead of 120000 ms.
TEST_F(EventRouting, IdleWithAndWithoutGuard) {
    start({makeDevice(0, A, DeviceState::Scanning)});
    advance(100000);  // 20 s of the 120 s guard left
    queueStatus(0, 0, 1, 0);
    protocolEvent(ProtocolEvent::StatusReply, A);
    EXPECT_EQ(rec.only("entity.SetDeviceState"), Log{"entity.SetDeviceState " + a + " 2"});
    // The guard now ends 10 s from here, not 20 s.
    rec.clear();
    advance(10000);
    EXPECT_EQ(rec.only("entity.SetDeviceState").front(), "entity.SetDeviceState " + a + " 8");

    // With no guard running, idle decides Online and status polling stops.
    start({makeDevice(0, A, DeviceState::Unknown)});
    queueStatus(0, 0, 1, 0);
    protocolEvent(ProtocolEvent::StatusReply, A);
    EXPECT_EQ(rec.only("entity.SetDeviceState"), Log{"entity.SetDeviceState " + a + " 3"});
    EXPECT_FALSE(scheduler().running(TimerBase::Status, 0));
}

// ---- User-interface events ------------------------------------------------------------------

TEST_F(EventRouting, DevicesAddedAndRemovedRebuildAndFireSummary) {
    // Adding B stores it, appends its entry and preference and drains the queue. The scheduler is
    // then rebuilt from the entity, so A gets a status request and the disconnected B a
    // find-device search.
    start({makeDevice(0, A, DeviceState::Online)});
    ui->added.push_back(makeDevice(-1, B, DeviceState::Disconnected));
    uiEvent(UIEvent::DeviceAdded);
    EXPECT_EQ(rec.log, (Log{"ui.PopAddedDevice", "entity.AddDevice 1", "ui.AppendDevice " + b,
                            "entity.GetPreference 1", "ui.AppendPreference 1", "ui.PopAddedDevice",
                            // rebuild
                            "entity.GetDeviceCount", "entity.GetDevice 0", "entity.GetDevice 1",
                            "protocol.SendGetStatus " + a, "protocol.SendFindDevice 0.0.0.0",
                            "entity.GetDeviceCount", "T10"}));
    EXPECT_EQ(scheduler().deviceCount(), 2u);
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 1));

    rec.clear();
    DeviceRecord gone = stored(0);
    // The first removal carries the PIN-digest exception flag, which its unsubscribe shows as
    // pinMode 1. The second removal has pinMode 0.
    gone.discovery.exceptionFlags = exception_flags::kPinDigest;
    ui->removed.push_back(gone);
    ui->removed.push_back(stored(1));
    uiEvent(UIEvent::DeviceRemoved);
    EXPECT_EQ(
        rec.log,
        (Log{"ui.PopRemovedDevice", "protocol.SendUnsubscribe " + a, "entity.RemoveDevice " + a,
             "ui.DropDeviceEntry " + a, "ui.PopRemovedDevice", "protocol.SendUnsubscribe " + b,
             "entity.RemoveDevice " + b, "ui.DropDeviceEntry " + b, "ui.PopRemovedDevice",
             "entity.GetDeviceCount", "entity.GetDeviceCount", "T1"}));
    ASSERT_EQ(protocol->unsubscribes.size(), 2u);
    EXPECT_STREQ(protocol->unsubscribes[0].userId, "USER1");
    EXPECT_EQ(protocol->unsubscribes[0].pin, 1234u);
    EXPECT_EQ(protocol->unsubscribes[0].pinMode, 1u);
    EXPECT_EQ(protocol->unsubscribes[1].pinMode, 0u);
    EXPECT_EQ(scheduler().deviceCount(), 0u);
}

// Removing one of two leaves a single device, and no tray line is produced.
TEST_F(EventRouting, RemovingOneOfTwoFiresNothing) {
    start({makeDevice(0, A, DeviceState::Online), makeDevice(1, B, DeviceState::Online)});
    ui->removed.push_back(stored(1));
    uiEvent(UIEvent::DeviceRemoved);
    EXPECT_EQ(rec.only("T"), Log{});
}

TEST_F(EventRouting, DevicesAndPreferencesChanged) {
    start({makeDevice(0, A, DeviceState::Online)});
    DeviceRecord edited = stored(0);
    copyText(edited.name, "Front desk");
    ui->changed.push_back(edited);
    uiEvent(UIEvent::DeviceChanged);
    ui->changedPreferences = {0};
    uiEvent(UIEvent::PreferenceChanged);
    // Each UI queue is popped until it is empty, hence the trailing pop after every change.
    EXPECT_EQ(rec.log, (Log{"ui.PopChangedDevice", "entity.UpdateDevice 0 " + a + " 3",
                            "ui.ReplaceDeviceEntry " + a, "ui.PopChangedDevice",
                            "ui.PopChangedPreference", "entity.UpdatePreference",
                            "ui.ReplacePreferenceEntry 0", "ui.PopChangedPreference"}));
    EXPECT_EQ(fieldText(stored(0).name), "Front desk");
}

// Refresh sends one find-device, then looks at each device. The disconnected one gets the
// reconnect flag and polling, and the other is asked for its status.
TEST_F(EventRouting, RefreshSearchesDisconnectedAndPollsTheRest) {
    start({makeDevice(0, A, DeviceState::Disconnected), makeDevice(1, B, DeviceState::Online)});
    uiEvent(UIEvent::RefreshRequested);
    EXPECT_EQ(rec.log,
              (Log{"entity.GetDeviceCount", "protocol.SendFindDevice 0.0.0.0", "entity.GetDevice 0",
                   "entity.GetDevice 1", "protocol.SendGetStatus " + b}));
    EXPECT_EQ(scheduler().userFlags(0), int32_t(user_flag::kReconnectRequested));
    EXPECT_EQ(scheduler().userFlags(1), 0);
    EXPECT_TRUE(scheduler().running(TimerBase::FindDevice, 0));
}

// A discovery request opens a 5000 ms window in which replies are offered to the wizard.
TEST_F(EventRouting, DiscoveryWindow) {
    start({});
    ui->discoveryTarget = C;
    uiEvent(UIEvent::DiscoveryStart);
    EXPECT_EQ(rec.log, (Log{"ui.GetDiscoveryRequest", "protocol.SendDiscovery " + c}));
    DiscoveryRecord reply{};
    reply.address = C;
    protocol->discoveries.push_back(reply);
    protocolEvent(ProtocolEvent::DiscoveryReply, C);
    ASSERT_EQ(ui->offered.size(), 1u);
    EXPECT_EQ(ui->offered[0].address, C);

    rec.clear();
    // The window's end is reported once, and a reply after it is not offered.
    advance(5000);
    EXPECT_EQ(rec.log, Log{"ui.DiscoveryFinished"});
    // After the window a reply is dropped.
    protocol->discoveries.push_back(reply);
    protocolEvent(ProtocolEvent::DiscoveryReply, C);
    EXPECT_EQ(ui->offered.size(), 1u);

    // The wizard ends the window early.
    uiEvent(UIEvent::DiscoveryStart);
    rec.clear();
    uiEvent(UIEvent::DiscoveryAnswered);
    EXPECT_EQ(rec.log, Log{"ui.DiscoveryFinished"});
    // Ended early by the wizard's answer, the window's timer adds no second report.
    advance(10000);
    EXPECT_EQ(rec.log, Log{"ui.DiscoveryFinished"});
}

// A job whose file could not be written is told once, with the device, the file kept and the
// system's reason; a saved job brings no box.
TEST_F(EventRouting, AFailedWriteIsToldOnceAfterTheJobsEnd) {
    for (bool failed : {true, false}) {
        SCOPED_TRACE(failed);
        boxes.clear();
        start({makeDevice(0, A, DeviceState::Scanning)});
        entity->jobs[A] = true;
        JobOutcomeRecord outcome{};
        outcome.index = 0;
        outcome.outcome = int32_t(failed ? JobOutcome::Failed : JobOutcome::Saved);
        // ENOSPC supplies the system reason whose text the box must carry.
        outcome.error = failed ? ENOSPC : 0;
        outcome.touched = 1;
        copyText(outcome.deviceName, "Front desk");
        copyText(outcome.file, failed ? "/s/Desk_1.incomplete.pdf" : "/s/Desk_1.pdf");
        copyText(outcome.folder, "/s");
        entity->outcomes[A] = outcome;
        rec.clear();
        protocolEvent(ProtocolEvent::DocumentEnd, A);
        // rec.find gives a log position, optionally searching from a given start, so order is
        // checked by comparing positions.
        const size_t end = rec.find("entity.EndJob " + a);
        ASSERT_NE(end, std::string::npos);
        // Told once the device's state is settled, and the box only after the event is
        // handled, so that the scanner has its answer before a box's loop runs.
        const size_t told = rec.find("entity.PopJobOutcome " + a, end);
        ASSERT_NE(told, std::string::npos);
        EXPECT_GT(told, rec.find("entity.SetDeviceState " + a + " 5", end));
        EXPECT_TRUE(boxes.empty());
        platform::processEvents();
        ASSERT_EQ(boxes.size(), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(boxes[0].flags, platform::MB_OK | platform::MB_ICONERROR);
            for (const char* part : {"Front desk", "/s/Desk_1.incomplete.pdf", "No space left"})
                EXPECT_NE(boxes[0].text.find(part), std::string::npos) << part;
        }
        // Each outcome is taken once: the next end tells nothing more.
        entity->jobs[A] = true;
        protocolEvent(ProtocolEvent::DocumentEnd, A);
        platform::processEvents();
        EXPECT_EQ(boxes.size(), failed ? 1u : 0u);
    }
}

// SIGTERM at log-out while a box of a handler is open: Shutdown runs inside the box's loop,
// and the handler must do nothing further once its components are gone.
TEST_F(EventRouting, ShutdownWhileABoxIsOpenEndsTheHandler) {
    // Each case makes a handler open a box. duringBox asks for Shutdown once from inside that box.
    // After Shutdown's three requests, only the returns of EndJob calls whose boxes were open may
    // follow.
    struct Case {
        const char* name;
        DeviceState state;
        ProtocolEvent event;
        uint32_t address;  // where the event comes from
        bool boxAtEndJob;  // else the ID-in-use box
    };
    const uint32_t moved = ip(10, 0, 0, 9);
    const Case cases[] = {
        {"document end", DeviceState::Scanning, ProtocolEvent::DocumentEnd, A, true},
        {"session end", DeviceState::Scanning, ProtocolEvent::SessionEnd, A, true},
        {"cancel", DeviceState::Scanning, ProtocolEvent::JobCancel, A, true},
        {"found elsewhere", DeviceState::Scanning, ProtocolEvent::DeviceIdReply, moved, true},
        {"address trap", DeviceState::LogIn, ProtocolEvent::AddressTrap, moved, true},
        {"restarted", DeviceState::Scanning, ProtocolEvent::StartupTrap, moved, true},
        {"id in use", DeviceState::Online, ProtocolEvent::SubscribeReply, A, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // The ID-in-use box needs a reconnect asked for a disconnected device.
        start({makeDevice(0, A, c.boxAtEndJob ? c.state : DeviceState::Disconnected, 0, 7)});
        entity->jobs[A] = true;
        entity->boxAtEndJob = c.boxAtEndJob;
        if (!c.boxAtEndJob) {
            uiEvent(UIEvent::RefreshRequested);
            stored(0).state = int32_t(c.state);
            protocol->subscribeResults.push_back(-1);
        }
        queueId(7);
        protocol->pages.push_back(PageRecord{});
        // One SIGTERM: boxes that Shutdown itself brings up (scans it ends) are answered.
        bool stopped = false;
        duringBox = [&] {
            if (stopped)
                return;
            stopped = true;
            int32_t unused = 0;
            // Shutdown is requested through the manager's request entry while the handler's box is
            // still open.
            manager->RequestMainCtrlService(id(MainCtrlRequest::Shutdown), &unused, 0);
        };
        rec.clear();
        protocolEvent(c.event, c.address);
        duringBox = nullptr;

        ASSERT_GE(boxes.size(), 1u);
        // The box raised at EndJob has the caption Pellux, and the ID-in-use box has one that
        // names the device's address.
        const size_t box =
            rec.find("BOX " + std::string(c.boxAtEndJob ? "Pellux" : "Korvane Pellux: " + a));
        ASSERT_NE(box, std::string::npos);
        // Shutdown's own requests end the log: after them come only the ends of the EndJob
        // requests whose boxes were open (the fake logs a request when it returns).
        const size_t shutdown = rec.find("ui.ClearAll", box);
        ASSERT_NE(shutdown, std::string::npos);
        ASSERT_GE(rec.log.size(), shutdown + 3);
        EXPECT_EQ(Log(rec.log.begin() + long(shutdown), rec.log.begin() + long(shutdown) + 3),
                  (Log{"ui.ClearAll", "protocol.ShutdownNetwork 0.0.0.0", "entity.Shutdown"}));
        for (size_t line = shutdown + 3; line < rec.log.size(); ++line)
            EXPECT_EQ(rec.log[line], "entity.EndJob " + a) << line;
        // The manager is released at the end of each case, after its Shutdown, and the next case
        // begins with its own start().
        manager.reset();
    }
}

}  // namespace
}  // namespace pellux::testing
