/*
 * Tests the UI document that sits between the main control's numbered requests and the windows.
 * dispatch takes a request id, an int32 pointer and a data pointer passed as an integer. It
 * updates the device and preference lists, the four outgoing queues, progress values and any
 * registered sheet, wizard or about box. Results go to a RecordingHost, which logs commands, view
 * updates and show or hide calls, and to a RecordingSink, which logs events. Many tests first fill
 * both lists with loadThree.
 */
#include "ui/ui_state.h"

#include <cstring>

#include <gtest/gtest.h>

#include "common/requests.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

using testing::FakeSheet;
using testing::FakeWizard;
using testing::makeDevice;
using testing::makePreference;
using testing::RecordingHost;
using testing::RecordingSink;

constexpr uint32_t kAddrA = 0xC0A80A0B;  // 192.168.10.11
// B and C follow A, so loadThree gives devices 0, 1 and 2 the addresses A, B and C.
constexpr uint32_t kAddrB = 0xC0A80A0C;
constexpr uint32_t kAddrC = 0xC0A80A0D;

class UIDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.setHost(&host);
        doc.setEventSink(&sink);
    }

    // Converts the request to its id and passes the data pointer as an integer, the form dispatch
    // takes.
    void request(UIRequest r, int32_t* pnRsvd = nullptr, const void* data = nullptr) {
        doc.dispatch(id(r), pnRsvd, uintptr_t(data));
    }

    // Three devices with their preference records, as the main control loads them.
    void loadThree() {
        const uint32_t addresses[] = {kAddrA, kAddrB, kAddrC};
        // Preferences are loaded before devices, each list is cleared first, and records are
        // appended in index order 0 to 2.
        request(UIRequest::ClearPreferenceList);
        for (int i = 0; i < 3; ++i) {
            auto p = makePreference(i);
            request(UIRequest::AppendPreference, nullptr, p.get());
        }
        request(UIRequest::ClearDeviceList);
        for (int i = 0; i < 3; ++i) {
            DeviceRecord d = makeDevice(i, ("Dev" + std::to_string(i)).c_str(), addresses[i]);
            request(UIRequest::AppendDevice, nullptr, &d);
        }
    }

    RecordingHost host;
    RecordingSink sink;
    CPXClientUIDoc doc;
};

TEST_F(UIDocTest, PopsReportMinusOneWhenEmptyAndZeroForTheLastEntry) {
    struct Case {
        UIRequest pop;
        std::function<void(CPXClientUIDoc&, int)> push;
        size_t size;
    };
    const Case cases[] = {
        {UIRequest::PopAddedDevice,
         [](CPXClientUIDoc& d, int i) { d.queueAddedDevice(makeDevice(i, "a", 1)); },
         sizeof(DeviceRecord)},
        {UIRequest::PopRemovedDevice,
         [](CPXClientUIDoc& d, int i) { d.queueRemovedDevice(makeDevice(i, "r", 1)); },
         sizeof(DeviceRecord)},
        {UIRequest::PopChangedDevice,
         [](CPXClientUIDoc& d, int i) { d.queueChangedDevice(makeDevice(i, "c", 1)); },
         sizeof(DeviceRecord)},
        {UIRequest::PopChangedPreference,
         [](CPXClientUIDoc& d, int i) { d.queueChangedPreference(*makePreference(i)); },
         sizeof(PreferenceRecord)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(id(c.pop));
        // The 0xAB fill makes any write by an empty pop show up.
        std::vector<uint8_t> out(c.size, 0xAB);
        int32_t left = 99;
        // A pop on an empty queue writes -1 into the count and leaves the record alone.
        request(c.pop, &left, out.data());
        EXPECT_EQ(left, -1);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }))
            << "an empty pop must leave the record untouched";

        c.push(doc, 10);
        c.push(doc, 11);
        // After two pushes, each pop returns the oldest record and the number still queued: 1,
        // then 0, then -1 once the queue is empty.
        request(c.pop, &left, out.data());
        EXPECT_EQ(left, 1);
        int32_t index = 0;
        // The test reads the record's first four bytes as its index.
        std::memcpy(&index, out.data(), sizeof index);
        EXPECT_EQ(index, 10) << "the head comes first";
        request(c.pop, &left, out.data());
        EXPECT_EQ(left, 0);
        std::memcpy(&index, out.data(), sizeof index);
        EXPECT_EQ(index, 11);
        request(c.pop, &left, out.data());
        EXPECT_EQ(left, -1);
    }
}

TEST_F(UIDocTest, PopWithoutARecordTakesNothing) {
    doc.queueAddedDevice(makeDevice(0, "a", 1));
    int32_t left = 5;
    // With no record to write into, the pop reports -1 and the entry stays queued.
    request(UIRequest::PopAddedDevice, &left, nullptr);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(doc.addedQueueSize(), 1u);
}

TEST_F(UIDocTest, QueueingFiresItsEvent) {
    // The added, changed and preference queues fire their event on each push; removals fire only
    // through fireDeviceRemovedIfQueued, and only when something is queued.
    doc.queueAddedDevice(makeDevice(0, "a", 1));
    doc.queueChangedDevice(makeDevice(0, "a", 1));
    doc.queueChangedPreference(*makePreference(0));
    doc.fireDeviceRemovedIfQueued();
    EXPECT_EQ(sink.count(UIEvent::DeviceRemoved), 0) << "nothing removed, nothing fired";
    doc.queueRemovedDevice(makeDevice(0, "a", 1));
    doc.fireDeviceRemovedIfQueued();
    EXPECT_EQ(sink.count(UIEvent::DeviceAdded), 1);
    EXPECT_EQ(sink.count(UIEvent::DeviceChanged), 1);
    EXPECT_EQ(sink.count(UIEvent::PreferenceChanged), 1);
    EXPECT_EQ(sink.count(UIEvent::DeviceRemoved), 1);
}

TEST_F(UIDocTest, DropDeviceEntryRenumbersDevicesAndPreferences) {
    loadThree();
    const int updatesBefore = host.updates;
    DeviceRecord first = makeDevice(0, "Dev0", kAddrA);
    // The device is found by address A, so entry 0 goes; the remaining devices and preferences are
    // renumbered from 0, and the view is updated once.
    request(UIRequest::DropDeviceEntry, nullptr, &first);

    ASSERT_EQ(doc.deviceCount(), 2);
    ASSERT_EQ(doc.preferenceCount(), 2);
    DeviceRecord d;
    auto p = makePreference(-1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(doc.readDevice(i, d));
        EXPECT_EQ(d.index, i);
        ASSERT_TRUE(doc.readPreference(i, *p));
        EXPECT_EQ(p->index, i);
    }
    doc.readDevice(0, d);
    EXPECT_STREQ(d.name, "Dev1");
    EXPECT_EQ(host.updates, updatesBefore + 1);
}

TEST_F(UIDocTest, DropDeviceEntryWithUnknownAddressStillDropsThePreferenceAtItsIndex) {
    loadThree();
    // An address not in the list removes no device, but the preference carrying the record's index
    // 1 is still dropped, and the one after it is renumbered.
    DeviceRecord stray = makeDevice(1, "gone", 0x01020304);
    request(UIRequest::DropDeviceEntry, nullptr, &stray);
    ASSERT_EQ(doc.deviceCount(), 3);
    DeviceRecord d;
    for (int i = 0; i < 3; ++i) {
        doc.readDevice(i, d);
        EXPECT_EQ(d.index, i) << "no device was removed, so none is renumbered";
    }
    ASSERT_EQ(doc.preferenceCount(), 2);
    auto p = makePreference(-1);
    doc.readPreference(1, *p);
    EXPECT_EQ(p->index, 1) << "the former index 2 moved down";

    // A preference entry that does not carry the record's index stays.
    DeviceRecord other = makeDevice(5, "x", 0x01020305);
    // No preference has index 5, so nothing changes.
    request(UIRequest::DropDeviceEntry, nullptr, &other);
    EXPECT_EQ(doc.preferenceCount(), 2);
}

TEST_F(UIDocTest, ReplaceEntriesCheckTheIndex) {
    loadThree();
    DeviceRecord d = makeDevice(1, "New name", kAddrB, DeviceState::Busy);
    // A replacement whose index falls inside the list overwrites that entry.
    request(UIRequest::ReplaceDeviceEntry, nullptr, &d);
    DeviceRecord out;
    doc.readDevice(1, out);
    EXPECT_STREQ(out.name, "New name");

    // Indexes below 0, or at or past the count, are ignored for both lists; zero4 shows whether a
    // preference was written.
    for (int32_t bad : {-1, 3, 1000}) {
        DeviceRecord r = makeDevice(bad, "bad", kAddrA);
        request(UIRequest::ReplaceDeviceEntry, nullptr, &r);
        auto p = makePreference(bad);
        p->zero4 = 9;
        request(UIRequest::ReplacePreferenceEntry, nullptr, p.get());
    }
    for (int i = 0; i < 3; ++i) {
        doc.readDevice(i, out);
        EXPECT_STRNE(out.name, "bad");
        auto p = makePreference(-1);
        doc.readPreference(i, *p);
        EXPECT_EQ(p->zero4, 0);
    }

    auto p = makePreference(2);
    p->zero4 = 4;
    request(UIRequest::ReplacePreferenceEntry, nullptr, p.get());
    auto read = makePreference(-1);
    doc.readPreference(2, *read);
    EXPECT_EQ(read->zero4, 4);
}

TEST_F(UIDocTest, ReplaceDeviceEntryGivesTheOpenSheetANewAddress) {
    loadThree();
    FakeSheet sheet;
    // Registering a sheet for device 1 hands the sheet that device's record, so its address is B.
    ASSERT_TRUE(doc.registerPropertySheet(&sheet, 1, IDevicePropSheet::kStartProperty));
    EXPECT_EQ(sheet.s->device.discovery.address, kAddrB);

    DeviceRecord same = makeDevice(1, "Dev1", kAddrB);
    // The sheet is told of a new address only when its own device is replaced with a different
    // address.
    request(UIRequest::ReplaceDeviceEntry, nullptr, &same);
    EXPECT_TRUE(sheet.s->newAddresses.empty());
    DeviceRecord moved = makeDevice(1, "Dev1", 0x0A000001);
    request(UIRequest::ReplaceDeviceEntry, nullptr, &moved);
    EXPECT_EQ(sheet.s->newAddresses, std::vector<uint32_t>{0x0A000001u});
    DeviceRecord otherDevice = makeDevice(2, "Dev2", 0x0A000002);
    request(UIRequest::ReplaceDeviceEntry, nullptr, &otherDevice);
    EXPECT_EQ(sheet.s->newAddresses.size(), 1u);
}

TEST_F(UIDocTest, SetDeviceStatusUpdatesTheDeviceAndTheOpenSheet) {
    loadThree();
    FakeSheet sheet;
    doc.registerPropertySheet(&sheet, 2, IDevicePropSheet::kStartPreference);
    EXPECT_EQ(sheet.s->startMode, IDevicePropSheet::kStartPreference);
    // For this request the int32 carries the address and the data points to the new state. Address
    // C finds entry 2, which is updated along with the sheet open on it.
    int32_t address = int32_t(kAddrC);
    int32_t state = int32_t(DeviceState::PaperJam);
    const int updatesBefore = host.updates;
    request(UIRequest::SetDeviceStatus, &address, &state);
    DeviceRecord out;
    doc.readDevice(2, out);
    EXPECT_EQ(out.state, int32_t(DeviceState::PaperJam));
    EXPECT_EQ(sheet.s->newStates, std::vector<int32_t>{int32_t(DeviceState::PaperJam)});
    EXPECT_EQ(host.updates, updatesBefore + 1);

    request(UIRequest::SetDeviceStatus, &address, nullptr);  // no value: nothing happens
    EXPECT_EQ(host.updates, updatesBefore + 1);
}

TEST_F(UIDocTest, SetProgressRefreshesOnlyOnChange) {
    // Counts the RefreshInfoText commands sent to the host.
    auto refreshes = [&] {
        return std::count(host.commands.begin(), host.commands.end(), UICommand::RefreshInfoText);
    };
    int32_t index = 3, value = 37;
    // Setting the same value twice refreshes only once, because only a change triggers a refresh.
    request(UIRequest::SetProgress, &index, &value);
    request(UIRequest::SetProgress, &index, &value);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(doc.progress(3), 37);
    value = 38;
    request(UIRequest::SetProgress, &index, &value);
    EXPECT_EQ(refreshes(), 2);

    // Indexes outside the progress table store nothing, read back as 0 and send no refresh.
    for (int32_t bad : {-1, 32, 100000}) {
        index = bad;
        value = 50;
        request(UIRequest::SetProgress, &index, &value);
        EXPECT_EQ(doc.progress(bad), 0);
    }
    EXPECT_EQ(refreshes(), 2);
}

TEST_F(UIDocTest, AddDeviceAtAddressNeedsAnAddress) {
    // With no address text, neither a command nor a pending address is produced.
    request(UIRequest::AddDeviceAtAddress, nullptr, nullptr);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(doc.takePendingAddress(), "");

    std::string seen;
    // The host takes the pending address while it handles AddDevice, which shows the address is
    // stored before the command is sent.
    host.onCommand = [&](UICommand) { seen = doc.takePendingAddress(); };
    const char address[] = "10.0.0.7";
    request(UIRequest::AddDeviceAtAddress, nullptr, address);
    EXPECT_EQ(host.commands, std::vector<UICommand>{UICommand::AddDevice});
    EXPECT_EQ(seen, "10.0.0.7");
    EXPECT_EQ(doc.takePendingAddress(), "") << "taking the address empties it";
}

TEST_F(UIDocTest, WizardIsRefusedAtThirtyTwoDevices) {
    FakeWizard wizard;
    // With one slot still free a wizard may register; once the list is full, registration is
    // refused and no wizard is open.
    for (int i = 0; i < kMaxDevices - 1; ++i) {
        DeviceRecord d = makeDevice(i, "d", 0x0A000000u + uint32_t(i));
        request(UIRequest::AppendDevice, nullptr, &d);
    }
    EXPECT_TRUE(doc.registerWizard(&wizard));
    doc.unregisterWizard(&wizard);
    DeviceRecord last = makeDevice(kMaxDevices - 1, "d", 0x0B000000);
    request(UIRequest::AppendDevice, nullptr, &last);
    EXPECT_FALSE(doc.registerWizard(&wizard));
    EXPECT_EQ(doc.openWizard(), nullptr);
}

TEST_F(UIDocTest, WizardRequestsReachOnlyAnOpenWizard) {
    loadThree();
    DiscoveryRecord reply{};
    reply.uniqueId[0] = 0x42;
    int32_t result = -3;
    RegistrationRecord registration;
    // The 0x5A fill shows whether the request writes to the record.
    std::memset(&registration, 0x5A, sizeof registration);
    int32_t ready = 7;

    // No wizard: nothing reaches anyone, request 17 reports -1.
    request(UIRequest::AddDiscoveredDevice, nullptr, &reply);
    request(UIRequest::DiscoveryFinished);
    request(UIRequest::RegistrationResult, &result);
    request(UIRequest::GetRegistrationRequest, &ready, &registration);
    // Without a wizard the record keeps its fill and no event is fired.
    EXPECT_EQ(ready, -1);
    EXPECT_EQ(registration.pin, 0x5A5A5A5Au);
    EXPECT_TRUE(sink.events.empty());

    FakeWizard wizard;
    ASSERT_TRUE(doc.registerWizard(&wizard));
    // With a wizard open, the record is zeroed, filled by the wizard, and the count reports 0.
    request(UIRequest::GetRegistrationRequest, &ready, &registration);
    EXPECT_EQ(ready, 0);
    EXPECT_STREQ(registration.userId, "ABC");
    EXPECT_EQ(registration.timerFlags, 0u) << "the record is zeroed before the wizard fills it";
    request(UIRequest::DiscoveryFinished);
    request(UIRequest::RegistrationResult, &result);
    EXPECT_EQ(wizard.s->finished, 1);
    EXPECT_EQ(wizard.s->results, std::vector<int32_t>{-3});

    // The reply carries the wizard's target address, and the checked field is zeroed despite the
    // 0x77 fill.
    DiscoveryRecord request12;
    std::memset(&request12, 0x77, sizeof request12);
    wizard.s->target = kAddrA;
    request(UIRequest::GetDiscoveryRequest, nullptr, &request12);
    EXPECT_EQ(request12.address, kAddrA);
    EXPECT_EQ(request12.compositions, 0u);
}

TEST_F(UIDocTest, DiscoveredDevicesAreFilteredByUniqueId) {
    loadThree();
    FakeWizard wizard;
    doc.registerWizard(&wizard);
    DeviceRecord listed;
    doc.readDevice(1, listed);

    DiscoveryRecord known = listed.discovery;
    DiscoveryRecord fresh{};
    fresh.uniqueId[0] = 0x99;
    // A reply whose unique id matches a listed device is dropped, while a new one is passed to the
    // wizard.
    request(UIRequest::AddDiscoveredDevice, nullptr, &known);
    EXPECT_TRUE(wizard.s->replies.empty()) << "a registered scanner is not offered again";
    request(UIRequest::AddDiscoveredDevice, nullptr, &fresh);
    EXPECT_EQ(wizard.s->replies.size(), 1u);
    EXPECT_EQ(sink.count(UIEvent::DiscoveryAnswered), 0) << "broadcast search waits for more";

    // Only a search by address fires DiscoveryAnswered on the first reply.
    wizard.s->mode = IAddDeviceWizard::kSearchByAddress;
    request(UIRequest::AddDiscoveredDevice, nullptr, &fresh);
    EXPECT_EQ(sink.count(UIEvent::DiscoveryAnswered), 1);
}

TEST_F(UIDocTest, StartDiscoveryChecksTheAddressAgainstTheList) {
    loadThree();
    FakeWizard wizard;
    // The command counts as handled even with no wizard, but nothing starts.
    EXPECT_TRUE(doc.onCommand(UICommand::StartDiscovery));
    EXPECT_TRUE(sink.events.empty()) << "without a wizard nothing starts";

    doc.registerWizard(&wizard);
    // Commands the document sends to the host are routed back into the document.
    host.onCommand = [&](UICommand c) { doc.onCommand(c); };
    struct Case {
        uint32_t target;
        bool alreadyRegistered;
    } cases[] = {{0, false}, {kAddrB, true}, {0x0A0A0A0A, false}};
    for (const auto& c : cases) {
        sink.events.clear();
        wizard.s->alreadyCalls = 0;
        wizard.s->target = c.target;
        doc.onCommand(UICommand::StartDiscovery);
        EXPECT_EQ(wizard.s->alreadyCalls, c.alreadyRegistered ? 1 : 0) << c.target;
        EXPECT_EQ(sink.count(UIEvent::DiscoveryStart), c.alreadyRegistered ? 0 : 1) << c.target;
    }

    doc.onCommand(UICommand::RequestRegistration);
    EXPECT_EQ(sink.count(UIEvent::RegisterRequested), 1);
}

TEST_F(UIDocTest, OpenDialogsAreFocusedInsteadOfOpenedAgain) {
    FakeWizard wizard;
    testing::FakeAbout about;
    // With no dialog registered, each request asks the host to open one; once one is registered,
    // the same request brings it to the front and sends no command.
    request(UIRequest::ShowAbout);
    request(UIRequest::ShowAddDevice);
    EXPECT_EQ(host.commands, (std::vector<UICommand>{UICommand::About, UICommand::AddDevice}));

    doc.registerWizard(&wizard);
    doc.registerAboutBox(&about);
    request(UIRequest::ShowAbout);
    request(UIRequest::ShowAddDevice);
    EXPECT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(wizard.s->fronts, 1);
    EXPECT_EQ(about.s->fronts, 1);
}

TEST_F(UIDocTest, ApplyQueuesWhatTheSheetChanged) {
    loadThree();
    FakeSheet sheet;
    doc.registerPropertySheet(&sheet, 0, IDevicePropSheet::kStartProperty);
    // Only what the sheet reports as changed is queued and announced.
    sheet.s->deviceChanged = true;
    doc.onCommand(UICommand::ApplyProperties);
    EXPECT_EQ(doc.changedDeviceQueueSize(), 1u);
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 0u);
    EXPECT_EQ(sink.count(UIEvent::DeviceChanged), 1);
    EXPECT_EQ(sink.count(UIEvent::PreferenceChanged), 0);
    sheet.s->preferenceChanged = true;
    doc.onCommand(UICommand::ApplyProperties);
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 1u);
    EXPECT_EQ(sink.count(UIEvent::PreferenceChanged), 1);

    auto out = makePreference(-1);
    int32_t left = 0;
    // The queued preference is the sheet's record, carrying the zero4 value the fake sheet sets
    // and index 0.
    request(UIRequest::PopChangedPreference, &left, out.get());
    EXPECT_EQ(out->zero4, 7);
    EXPECT_EQ(out->index, 0);
}

TEST_F(UIDocTest, ReadEntriesAndClearAll) {
    loadThree();
    DeviceRecord out;
    std::memset(&out, 0x11, sizeof out);
    for (int32_t bad : {-1, 3}) {
        int32_t index = bad;
        // Read requests take the index through the int32 pointer, and an index outside the list
        // leaves the 0x11 fill in place.
        doc.dispatch(int32_t(UIReadRequest::ReadDeviceEntry), &index, uintptr_t(&out));
        EXPECT_EQ(out.index, 0x11111111) << bad;
    }
    int32_t index = 2;
    doc.dispatch(int32_t(UIReadRequest::ReadDeviceEntry), &index, uintptr_t(&out));
    EXPECT_STREQ(out.name, "Dev2");

    doc.queueAddedDevice(makeDevice(0, "a", 1));
    doc.queueChangedPreference(*makePreference(0));
    // ClearAll empties both lists and the queues checked below.
    request(UIRequest::ClearAll);
    EXPECT_EQ(doc.deviceCount(), 0);
    EXPECT_EQ(doc.preferenceCount(), 0);
    EXPECT_EQ(doc.addedQueueSize(), 0u);
    EXPECT_EQ(doc.changedPreferenceQueueSize(), 0u);
}

TEST_F(UIDocTest, ShowAndHideGoToTheFrameAndUnknownRequestsDoNothing) {
    request(UIRequest::ShowMainWindow);
    request(UIRequest::HideMainWindow);
    EXPECT_EQ(host.shows, 1);
    EXPECT_EQ(host.hides, 1);
    int32_t value = 1;
    // Ids that name no request change nothing: no command is sent and no view update happens.
    for (int32_t unknown : {0, 7, 21, 29, -5}) {
        doc.dispatch(unknown, &value, uintptr_t(&value));
    }
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(host.updates, 0);
}

}  // namespace
}  // namespace pellux
