/*
 * Builds fixed device and preference records, and records every call the UI document makes through
 * its host, event sink and dialog interfaces. FakeDialogFactory gives each dialog request a new
 * fake, but all fakes of one kind share a single state object, so counters and captured records
 * survive after the view destroys the dialog. A test scripts the fakes through those states
 * (finish, ok, the changed flags, duringRun hooks) before the modal run and reads what they
 * observed afterwards.
 */
#pragma once

// Fakes and record builders shared by the component's tests.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "ui/dialog_factory.h"
#include "ui/ui_state.h"

namespace pellux::testing {

inline DeviceRecord makeDevice(int32_t index, const char* name, uint32_t address,
                               DeviceState state = DeviceState::Online, uint8_t uid = 0) {
    DeviceRecord d;
    // Zeroing first leaves every field not set below at zero, and strncpy with size - 1 keeps the
    // last byte of each text field as its terminator.
    std::memset(&d, 0, sizeof d);
    d.index = index;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.state = int32_t(state);
    d.discovery.address = address;
    // Without an explicit uid, the last uniqueId byte is index + 1, so devices 0 and 2 get 1 and
    // 3. Records with different indexes therefore differ in uniqueId, which the document compares
    // when it skips discovery replies for listed devices.
    d.discovery.uniqueId[7] = uid ? uid : uint8_t(index + 1);
    std::strncpy(d.discovery.modelName, "KV-MF 4200", sizeof d.discovery.modelName - 1);
    std::strncpy(d.discovery.firmwareVersion, "2.03", sizeof d.discovery.firmwareVersion - 1);
    return d;
}

inline std::unique_ptr<PreferenceRecord> makePreference(int32_t index) {
    auto p = std::make_unique<PreferenceRecord>();
    // The record lives on the heap and is zeroed whole, so only its index differs from an empty
    // record.
    std::memset(p.get(), 0, sizeof *p);
    p->index = index;
    return p;
}

// Writes a UTF-16LE location into the device record's location field (+62 inside it).
inline void setLocation(DeviceRecord& d, const std::u16string& text) {
    // Characters are stored low byte first, starting two bytes into the field. The loop stops
    // before a high byte would pass the field size minus two, so longer text is cut. For example,
    // u"Ab" sets bytes 2..5 to 'A', 0, 'b', 0.
    uint8_t* at = d.discovery.location + 2;
    for (size_t i = 0; i < text.size() && 2 * i + 1 < sizeof d.discovery.location - 2; ++i) {
        at[2 * i] = uint8_t(text[i] & 0xFF);
        at[2 * i + 1] = uint8_t(text[i] >> 8);
    }
}

struct RecordingHost : DocumentHost {
    int updates = 0;
    int shows = 0;
    int hides = 0;
    std::vector<UICommand> commands;
    // Optional hook that runs after each command is recorded, so a test can react to a synchronous
    // command, for instance by feeding it back into the document.
    std::function<void(UICommand)> onCommand;
    void updateAllViews() override { ++updates; }
    void sendCommand(UICommand c) override {
        commands.push_back(c);
        if (onCommand)
            onCommand(c);
    }
    void showFrame() override { ++shows; }
    void hideFrame() override { ++hides; }
};

struct RecordingSink : UIEventFirer {
    std::vector<std::pair<int32_t, uint32_t>> events;
    void fireUIEvent(int32_t nID, uint32_t dwIP) override { events.emplace_back(nID, dwIP); }
    // Counts the fired events whose id equals e, whatever their order or dwIP.
    int count(UIEvent e) const {
        int n = 0;
        for (auto& ev : events)
            n += ev.first == int32_t(e);
        return n;
    }
};

// The fakes keep what they observe in a shared state, so a test can read it after the view
// has destroyed the dialog.
struct WizardState {
    std::string messageTitle;
    std::string preset;
    // Until a test changes them, the wizard reports a broadcast search, a zero discovery target
    // and a run that does not finish.
    int mode = IAddDeviceWizard::kSearchBroadcast;
    uint32_t target = 0;
    bool finish = false;
    int fronts = 0;
    int finished = 0;
    int alreadyCalls = 0;
    int runs = 0;
    std::vector<int32_t> results;
    std::vector<DiscoveryRecord> replies;
    DeviceRecord record = makeDevice(0, "New", 0x0A000009);
    // Called inside runModal while the document still has the wizard registered, so a test can
    // send requests as if the dialog were open.
    std::function<void()> duringRun;
};

struct FakeWizard : IAddDeviceWizard {
    std::shared_ptr<WizardState> s = std::make_shared<WizardState>();

    void setMessageTitle(const std::string& t) override { s->messageTitle = t; }
    void setPresetAddress(const std::string& a) override { s->preset = a; }
    bool runModal() override {
        ++s->runs;
        if (s->duringRun)
            s->duringRun();
        return s->finish;
    }
    void bringToFront() override { ++s->fronts; }
    DeviceRecord deviceRecord() const override { return s->record; }
    void fillDiscoveryRequest(DiscoveryRecord& r) override { r.address = s->target; }
    int searchMode() const override { return s->mode; }
    void addDiscoveredDevice(const DiscoveryRecord& r) override { s->replies.push_back(r); }
    void discoveryFinished() override { ++s->finished; }
    void fillRegistrationRequest(RegistrationRecord& r) override {
        // Every request filled here carries the same user id and PIN, so a test can check what the
        // document handed out.
        std::strcpy(r.userId, "ABC");
        r.pin = 1234;
    }
    void registrationResult(int32_t r) override { s->results.push_back(r); }
    void alreadyRegistered() override { ++s->alreadyCalls; }
};

struct SheetState {
    DeviceRecord device{};
    // Index -1 until initialise copies the document's preference over it.
    std::unique_ptr<PreferenceRecord> preference = makePreference(-1);
    int startMode = -1;
    bool ok = false;
    bool deviceChanged = false;
    bool preferenceChanged = false;
    int fronts = 0;
    int runs = 0;
    std::vector<uint32_t> newAddresses;
    std::vector<int32_t> newStates;
};

struct FakeSheet : IDevicePropSheet {
    std::shared_ptr<SheetState> s = std::make_shared<SheetState>();

    void setMessageTitle(const std::string&) override {}
    // Keeps copies of what the document passes. deviceIndex and deviceAddress later report the
    // device the sheet opened on, and setDeviceIndex changes what deviceIndex reports.
    void initialise(const DeviceRecord& d, const PreferenceRecord& p, int mode) override {
        s->device = d;
        *s->preference = p;
        s->startMode = mode;
    }
    bool runModal() override {
        ++s->runs;
        return s->ok;
    }
    void bringToFront() override { ++s->fronts; }
    int32_t deviceIndex() const override { return s->device.index; }
    uint32_t deviceAddress() const override { return s->device.discovery.address; }
    void setNewAddress(uint32_t a) override { s->newAddresses.push_back(a); }
    void setNewStatus(int32_t st) override { s->newStates.push_back(st); }
    void setDeviceIndex(int32_t index) override { s->device.index = index; }
    // Reports a change only once for each time deviceChanged is set, because the flag is cleared
    // and a second apply queues nothing. The copy is renamed so a test can tell it from the listed
    // record.
    bool collectDeviceRecord(DeviceRecord& out) override {
        if (!s->deviceChanged)
            return false;
        out = s->device;
        std::strcpy(out.name, "Renamed");
        s->deviceChanged = false;
        return true;
    }
    bool collectPreferenceRecord(PreferenceRecord& out) override {
        if (!s->preferenceChanged)
            return false;
        out = *s->preference;
        // The value 7 marks the returned copy, so a test can tell it from the record the sheet was
        // initialised with.
        out.zero4 = 7;
        s->preferenceChanged = false;
        return true;
    }
};

struct AboutState {
    int runs = 0;
    int fronts = 0;
    std::function<void()> duringRun;
};

struct FakeAbout : IAboutBox {
    std::shared_ptr<AboutState> s = std::make_shared<AboutState>();
    void runModal() override {
        ++s->runs;
        if (s->duringRun)
            s->duringRun();
    }
    void bringToFront() override { ++s->fronts; }
};

// Hands out a new fake for every request; the test reads their shared states.
struct FakeDialogFactory : DialogFactory {
    // Created once per factory. Each fake made below points at these, so all wizards of one test
    // share one WizardState.
    std::shared_ptr<WizardState> wizard = std::make_shared<WizardState>();
    std::shared_ptr<SheetState> sheet = std::make_shared<SheetState>();
    std::shared_ptr<AboutState> about = std::make_shared<AboutState>();
    int wizardRequests = 0;
    int sheetRequests = 0;
    int aboutRequests = 0;
    std::string lastTitle;

    std::unique_ptr<IAddDeviceWizard> createWizard(const DialogContext&,
                                                   const std::string& title) override {
        ++wizardRequests;
        // Wizard and sheet requests both overwrite lastTitle, so it holds the title of the latest
        // of them.
        lastTitle = title;
        auto w = std::make_unique<FakeWizard>();
        w->s = wizard;
        return w;
    }
    std::unique_ptr<IDevicePropSheet> createPropertySheet(const DialogContext&,
                                                          const std::string& title) override {
        ++sheetRequests;
        lastTitle = title;
        auto sh = std::make_unique<FakeSheet>();
        sh->s = sheet;
        return sh;
    }
    std::unique_ptr<IAboutBox> createAboutBox(const DialogContext&) override {
        ++aboutRequests;
        auto a = std::make_unique<FakeAbout>();
        a->s = about;
        return a;
    }
};

}  // namespace pellux::testing
