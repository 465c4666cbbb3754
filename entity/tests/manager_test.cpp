/*
 * Tests EntityManager the way a client reaches it, through EntityHandler::RequestEntityService: a
 * request id, an int32 in-out pointer and a record address given as an integer. Each fixture runs
 * inside its own TempEnv. start creates a fresh handler, points its settings at the source tree's
 * pellux.ini and its folders into the temporary home, and calls Initialize. Tests compare records
 * returned in memory with the bytes of the config file. To check what was saved, they destroy the
 * handler and call start again. Message-box answerers, captured debug lines and a virtual clock
 * make side effects visible.
 */
#include "entity/manager.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/requests.h"
#include "entity/handler.h"
#include "entity/tests/entity_test_env.h"
#include "platform/event_loop.h"
#include "platform/loader.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/timer_service.h"

namespace pellux {
namespace {

using testing::TempEnv;

constexpr uint32_t kBaseAddress = 0xC0A80010u;  // 192.168.0.16
// Passed as a raw request id in RemovePreferenceNeedsIndexAndNameToMatch, not through id().
constexpr int32_t kRemovePreference = 14;

// The service takes record addresses as uintptr_t, so every request passes records through here.
uintptr_t ptr(void* record) {
    return reinterpret_cast<uintptr_t>(record);
}

// n makes each device distinct in name, user id, address and the last uid byte. For example, n=2
// gives Scanner 2, USER2, address kBaseAddress+2 and uniqueId[7]=0x42. The capability fields are
// the same for every device.
DeviceRecord wizardRecord(int n) {
    DeviceRecord d{};
    copyText(d.name, "Scanner " + std::to_string(n));
    copyText(d.userId, "USER" + std::to_string(n));
    d.pin = 1234;
    d.discovery.address = kBaseAddress + uint32_t(n);
    d.discovery.uniqueId[7] = uint8_t(0x40 + n);
    d.discovery.compositions = 0x49;
    d.discovery.compressions = 0x2A;
    d.discovery.fileTypes = 0x0E;
    d.discovery.xResolutionFlags = d.discovery.yResolutionFlags = 0x1FF;
    return d;
}

class EntityManagerTest : public ::testing::Test {
protected:
    EntityManagerTest() { start(); }
    // The debug capture is cleared because a test's capture lambda refers to that test's local
    // vector.
    ~EntityManagerTest() override { platform::setDebugCapture({}); }

    void start() {
        m_entity = std::make_unique<EntityHandler>();
        DestinationContext context;
        // Settings come from the source tree, while every folder the handler writes to lies inside
        // the temporary home.
        context.settingsPath = std::string(PELLUX_SOURCE_DIR) + "/entity/tests/data/pellux.ini";
        context.systemDir = m_env.root() + "/system";
        context.documentsDir = m_env.documents();
        context.imageFolderFallback = m_env.home() + "/PXImageFolder/";
        context.defaultProfileName = "Default";
        m_entity->manager().setDestinationContextForTesting(context);
        // An EXPECT rather than an ASSERT, so a restart in the middle of a test reports a failed
        // Initialize but keeps running.
        EXPECT_EQ(m_entity->Initialize(), S_OK);
    }

    HRESULT request(EntityRequest nID, int32_t* pnRsvd, void* record) {
        return m_entity->RequestEntityService(id(nID), pnRsvd, ptr(record));
    }

    int32_t add(int n) {
        DeviceRecord d = wizardRecord(n);
        // -5 is never a valid index, so if the call does not write the index, the -5 stays and the
        // test shows it.
        int32_t index = -5;
        request(EntityRequest::AddDevice, &index, &d);
        return index;
    }

    int32_t count(EntityRequest which) {
        int32_t n = -5;
        request(which, &n, nullptr);
        return n;
    }

    DeviceRecord device(int32_t index) {
        DeviceRecord d{};
        // Likewise, -7 survives if GetDevice leaves the record untouched, which is what happens on
        // a miss.
        d.index = -7;
        request(EntityRequest::GetDevice, &index, &d);
        return d;
    }

    std::unique_ptr<PreferenceRecord> preference(int32_t index) {
        auto p = std::make_unique<PreferenceRecord>();
        p->index = -7;
        request(EntityRequest::GetPreference, &index, p.get());
        return p;
    }

    std::vector<char> file() const { return testing::readFile(m_env.configFile()); }

    // m_env is declared before m_entity, so it is built first and destroyed last. The handler's
    // final saves therefore still see the temporary environment.
    TempEnv m_env;
    std::unique_ptr<EntityHandler> m_entity;
};

TEST_F(EntityManagerTest, AddDeviceCompletesTheRecordAndSaves) {
    m_env.install("pxtest-viewer");
    DeviceRecord d = wizardRecord(1);
    int32_t index = -5;
    EXPECT_EQ(request(EntityRequest::AddDevice, &index, &d), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.constant18, 19);  // "job finished" on for a new device
    EXPECT_EQ(d.state, int32_t(DeviceState::Disconnected));
    EXPECT_EQ(fieldText(d.filePrefix), "Scanner 1");
    // The save folder defaults to the Documents folder with a trailing slash, and the file prefix
    // defaults to the device name.
    EXPECT_EQ(fieldText(d.saveFolder), m_env.documents() + "/");
    EXPECT_EQ(d.openAfterScan, 1);

    EXPECT_EQ(add(2), 1);
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 2);
    EXPECT_EQ(count(EntityRequest::GetPreferenceCount), 2);
    // One job slot is kept per device.
    EXPECT_EQ(m_entity->manager().jobSlotCount(), 2u);
    DeviceRecord stored = device(0);
    // GetDevice returns, byte for byte, the record that AddDevice filled in.
    EXPECT_EQ(std::memcmp(&stored, &d, sizeof d), 0);

    auto p = preference(1);
    EXPECT_EQ(p->index, 1);
    // The destination name expected with pxtest-viewer installed, which is why this test installs
    // that program first.
    EXPECT_EQ(std::string(p->frontPanel[0].name), "1Viewer");
    EXPECT_EQ(std::string(p->profiles[0].settings.destinations[0]), "1Viewer");
    EXPECT_EQ(p->profiles[0].settings.composition, 1u);

    // Two device records and two preference records, plus 24 bytes of everything else in the file.
    EXPECT_EQ(file().size(), 24 + 2 * sizeof(DeviceRecord) + 2 * sizeof(PreferenceRecord));
}

TEST_F(EntityManagerTest, LookupMissesLeaveTheCallersRecordAlone) {
    for (int n = 0; n < 3; ++n)
        add(n);

    // -1 and 3, which is one past the last of three devices, must both miss.
    for (int32_t index : {-1, 3}) {
        SCOPED_TRACE(index);
        DeviceRecord d;
        // Filling with 0xAB makes any byte written by the call show up in the comparison.
        std::memset(&d, 0xAB, sizeof d);
        DeviceRecord before = d;
        request(EntityRequest::GetDevice, &index, &d);
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
        auto p = std::make_unique<PreferenceRecord>();
        std::memset(p.get(), 0xAB, sizeof *p);
        request(EntityRequest::GetPreference, &index, p.get());
        EXPECT_EQ(p->index, int32_t(0xABABABAB));
    }

    // An unknown address writes -1 into the first 32 bits and nothing else.
    int32_t address = int32_t(kBaseAddress + 9);
    DeviceRecord d;
    std::memset(&d, 0xAB, sizeof d);
    request(EntityRequest::FindDeviceByAddress, &address, &d);
    EXPECT_EQ(d.index, -1);
    EXPECT_EQ(d.name[0], char(0xAB));
    auto p = std::make_unique<PreferenceRecord>();
    std::memset(p.get(), 0xAB, sizeof *p);
    request(EntityRequest::GetPreferenceByAddress, &address, p.get());
    EXPECT_EQ(p->index, -1);
    // zero4 keeping its filler shows that only the index was written.
    EXPECT_EQ(p->zero4, int32_t(0xABABABAB));
    request(EntityRequest::GetPreferenceForDestination, &address, p.get());
    EXPECT_EQ(p->index, -1);
    EXPECT_EQ(p->zero4, int32_t(0xABABABAB));

    DeviceRecord key{};
    // 0x7F matches none of the uid bytes 0x40 to 0x42. Both the out value and the record's index
    // come back as -1.
    key.discovery.uniqueId[7] = 0x7F;
    int32_t found = -5;
    request(EntityRequest::FindDeviceByUid, &found, &key);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(key.index, -1);
}

TEST_F(EntityManagerTest, LookupsByAddressAndUidCopyTheStoredRecord) {
    for (int n = 0; n < 3; ++n)
        add(n);
    int32_t address = int32_t(kBaseAddress + 2);
    DeviceRecord d{};
    request(EntityRequest::FindDeviceByAddress, &address, &d);
    EXPECT_EQ(d.index, 2);
    EXPECT_EQ(fieldText(d.name), "Scanner 2");

    DeviceRecord key{};
    // 0x41 is the uid byte of wizardRecord(1), so device 1 is found and its stored record is
    // copied into key.
    key.discovery.uniqueId[7] = 0x41;
    int32_t found = -5;
    request(EntityRequest::FindDeviceByUid, &found, &key);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(key.index, 1);
    EXPECT_EQ(fieldText(key.name), "Scanner 1");

    auto p = std::make_unique<PreferenceRecord>();
    request(EntityRequest::GetPreferenceByAddress, &address, p.get());
    // The preference found by address must equal, byte for byte, the one fetched by index 2.
    EXPECT_EQ(std::memcmp(p.get(), preference(2).get(), sizeof *p), 0);
}

TEST_F(EntityManagerTest, DeviceStateChangesMemoryOnly) {
    add(0);
    std::vector<char> before = file();
    int32_t address = int32_t(kBaseAddress);
    int32_t state = int32_t(DeviceState::Online);
    request(EntityRequest::SetDeviceState, &address, &state);
    EXPECT_EQ(device(0).state, int32_t(DeviceState::Online));
    // The state change alone writes nothing to the file.
    EXPECT_EQ(file(), before);

    // A later save stores it as disconnected; memory keeps its state.
    DeviceRecord d = device(0);
    request(EntityRequest::UpdateDevice, nullptr, &d);
    DeviceRecord stored;
    // The first device record starts 12 bytes into the file. Even after a save, the state stored
    // there is Disconnected, whatever the state in memory.
    std::memcpy(&stored, file().data() + 12, sizeof stored);
    EXPECT_EQ(stored.state, int32_t(DeviceState::Disconnected));
    EXPECT_EQ(device(0).state, int32_t(DeviceState::Online));
}

TEST_F(EntityManagerTest, ReservedPreferenceHoldsSavesBack) {
    add(0);
    add(1);
    std::vector<char> saved = file();

    auto p = preference(1);
    copyText(p->profiles[0].name, "Reserved");
    // While a profile has reservation set, updates change memory but are not saved, and this holds
    // for device updates too.
    p->profiles[0].settings.reservation = 1;
    request(EntityRequest::UpdatePreference, nullptr, p.get());
    EXPECT_EQ(fieldText(preference(1)->profiles[0].name), "Reserved");
    EXPECT_EQ(file(), saved);

    DeviceRecord d = device(1);
    copyText(d.name, "Renamed");
    request(EntityRequest::UpdateDevice, nullptr, &d);
    EXPECT_EQ(fieldText(device(1).name), "Renamed");
    EXPECT_EQ(file(), saved);

    // The next save writes both changes.
    p->profiles[0].settings.reservation = 0;
    request(EntityRequest::UpdatePreference, nullptr, p.get());
    // Destroying the handler and calling start again rereads the file, which proves both held
    // changes were written by the unreserved update.
    m_entity = nullptr;
    start();
    EXPECT_EQ(fieldText(device(1).name), "Renamed");
    EXPECT_EQ(fieldText(preference(1)->profiles[0].name), "Reserved");
}

TEST_F(EntityManagerTest, RemoveDeviceRenumbersDevicesPreferencesAndJobSlots) {
    for (int n = 0; n < 3; ++n)
        add(n);
    DeviceRecord gone{};
    gone.discovery.address = kBaseAddress + 1;
    // Only the address is filled in, because that is what identifies the device to remove. The
    // devices at base and base+2 become indices 0 and 1.
    request(EntityRequest::RemoveDevice, nullptr, &gone);

    ASSERT_EQ(count(EntityRequest::GetDeviceCount), 2);
    ASSERT_EQ(count(EntityRequest::GetPreferenceCount), 2);
    EXPECT_EQ(m_entity->manager().jobSlotCount(), 2u);
    const uint32_t addresses[] = {kBaseAddress, kBaseAddress + 2};
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(device(i).index, i);
        EXPECT_EQ(device(i).discovery.address, addresses[i]);
        EXPECT_EQ(preference(i)->index, i);
    }

    // An unknown address removes nothing but still saves.
    std::filesystem::remove(m_env.configFile());
    request(EntityRequest::RemoveDevice, nullptr, &gone);
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 2);
    m_entity = nullptr;
    start();
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 2);
    EXPECT_EQ(device(1).discovery.address, kBaseAddress + 2);
}

TEST_F(EntityManagerTest, RemovePreferenceNeedsIndexAndNameToMatch) {
    for (int n = 0; n < 3; ++n)
        add(n);
    auto p = preference(0);
    // With the profile name changed, the index alone does not remove anything. The unchanged
    // record that follows does remove it, and the remaining preferences are renumbered 0 and 1.
    p->profiles[0].name[0] = 'X';
    m_entity->RequestEntityService(kRemovePreference, nullptr, ptr(p.get()));
    EXPECT_EQ(count(EntityRequest::GetPreferenceCount), 3);

    p = preference(0);
    m_entity->RequestEntityService(kRemovePreference, nullptr, ptr(p.get()));
    EXPECT_EQ(count(EntityRequest::GetPreferenceCount), 2);
    EXPECT_EQ(preference(0)->index, 0);
    EXPECT_EQ(preference(1)->index, 1);
}

TEST_F(EntityManagerTest, ShutdownSavesAndEmptiesEverything) {
    add(0);
    add(1);
    int32_t address = int32_t(kBaseAddress + 1);
    int32_t state = int32_t(DeviceState::Busy);
    request(EntityRequest::SetDeviceState, &address, &state);
    // Shutdown saves and then empties every list. A new Initialize reloads both devices, and the
    // Busy state comes back as Disconnected.
    request(EntityRequest::Shutdown, nullptr, nullptr);
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 0);
    EXPECT_EQ(count(EntityRequest::GetPreferenceCount), 0);
    EXPECT_EQ(m_entity->manager().jobSlotCount(), 0u);

    EXPECT_EQ(m_entity->Initialize(), S_OK);
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 2);
    EXPECT_EQ(m_entity->manager().jobSlotCount(), 2u);
    EXPECT_EQ(device(1).state, int32_t(DeviceState::Disconnected));
}

TEST_F(EntityManagerTest, UnknownRequestsChangeNothing) {
    add(0);
    std::vector<char> before = file();
    DeviceRecord d = device(0);
    // Ids outside the known range return S_OK and leave both the value and the record as they
    // were.
    for (int32_t nID : {0, 22, -1, 1000}) {
        int32_t value = 0;
        DeviceRecord record = d;
        EXPECT_EQ(m_entity->RequestEntityService(nID, &value, ptr(&record)), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(std::memcmp(&record, &d, sizeof d), 0);
    }
    // Null pointers are refused quietly rather than followed.
    for (int32_t nID = 1; nID <= 20; ++nID)
        EXPECT_EQ(m_entity->RequestEntityService(nID, nullptr, 0), S_OK);
    EXPECT_EQ(count(EntityRequest::GetDeviceCount), 0);  // the last one was Shutdown
    EXPECT_EQ(testing::readFile(m_env.configFile()), before);
}

TEST_F(EntityManagerTest, InitializeDropsDestinationsUninstalledSinceTheLastStart) {
    for (const char* program :
         {"pxtest-viewer", "pxtest-pdf", "pxtest-editor", "pxtest-office", "pxtest-archive"})
        m_env.install(program);
    add(0);
    // With all five programs installed, 1Office comes first among the available destinations.
    EXPECT_EQ(std::string(preference(0)->available[0].name), "1Office");
    request(EntityRequest::Shutdown, nullptr, nullptr);

    m_env.uninstall("pxtest-office");
    m_entity = nullptr;
    // After pxtest-office is uninstalled, the next Initialize drops it. 1Archive moves up to
    // position 1 and the second slot is left empty.
    start();
    auto p = preference(0);
    EXPECT_EQ(std::string(p->available[0].name), "1Archive");
    EXPECT_EQ(p->available[0].position, 1);
    EXPECT_EQ(p->available[1].name[0], 0);
    EXPECT_EQ(m_entity->manager().settingsPath(),
              std::string(PELLUX_SOURCE_DIR) + "/entity/tests/data/pellux.ini");
}

TEST_F(EntityManagerTest, PreferenceForDestinationByAddress) {
    m_env.install("pxtest-viewer");
    add(0);
    auto buffer = std::make_unique<PreferenceRecord>();
    // The name is given in lower case, yet it still selects that device's settings for the viewer
    // destination.
    copyText(buffer->profiles[0].destination, "1viewer");
    int32_t address = int32_t(kBaseAddress);
    request(EntityRequest::GetPreferenceForDestination, &address, buffer.get());
    EXPECT_EQ(buffer->index, 0);
    EXPECT_EQ(buffer->profiles[0].settings.composition, 64u);
    EXPECT_EQ(buffer->profiles[0].settings.compression, 32u);
    EXPECT_EQ(buffer->profiles[0].settings.fileType, 8u);
}

// A stored record the scanner's capabilities no longer allow: getclientpref hands out the
// nearest valid settings, and the store keeps the record as it was.
TEST_F(EntityManagerTest, PreferencesForAScannerAreWithinItsCapabilities) {
    add(0);
    auto stored = preference(0);
    ClientPrefBlock& s = stored->profiles[0].settings;
    // These values lie outside the capabilities of wizardRecord. They are stored through
    // UpdatePreference, and the file is captured afterwards, so that only the lookups are being
    // tested.
    s.composition = composition::kColor;
    s.compression = compression::kMR;  // not offered, and no colour compression
    s.xResolution = s.yResolution = 250;
    s.fileType = filetype::kTiff;
    s.brightness = 10;
    request(EntityRequest::UpdatePreference, nullptr, stored.get());
    const std::vector<char> before = file();

    int32_t address = int32_t(kBaseAddress);
    auto byAddress = std::make_unique<PreferenceRecord>();
    request(EntityRequest::GetPreferenceByAddress, &address, byAddress.get());
    // No destination of that name: the stored current settings, corrected the same way.
    auto forDestination = std::make_unique<PreferenceRecord>();
    copyText(forDestination->profiles[0].destination, "1no such application");
    request(EntityRequest::GetPreferenceForDestination, &address, forDestination.get());
    // Both lookups give the same corrections: JPEG compression and file type for colour, the lower
    // of the neighbouring resolutions, and brightness 128.
    for (const PreferenceRecord* sent : {byAddress.get(), forDestination.get()}) {
        const ClientPrefBlock& out = sent->profiles[0].settings;
        EXPECT_EQ(sent->index, 0);
        EXPECT_EQ(out.composition, composition::kColor);
        EXPECT_EQ(out.compression, compression::kJpeg);
        EXPECT_EQ(out.xResolution, 200);  // 250 lies between 200 and 300: the lower
        EXPECT_EQ(out.yResolution, 200);
        EXPECT_EQ(out.fileType, filetype::kJpeg);
        EXPECT_EQ(out.brightness, 128);
    }

    // The corrections apply only to the copies handed out. Memory and file keep 250, TIFF and
    // brightness 10.
    EXPECT_EQ(std::memcmp(preference(0).get(), stored.get(), sizeof *stored), 0);
    EXPECT_EQ(file(), before);
}

TEST_F(EntityManagerTest, ScanStepsWithoutAJobReportIndicesAndDebugLines) {
    add(0);
    std::vector<std::string> lines;
    platform::setDebugCapture(
        [&](platform::LogCategory, const std::string& line) { lines.push_back(line); });

    struct Case {
        uint32_t address;
        int32_t index;
    };
    // Without a started job, a known address gets index 0 written back and three error lines
    // logged, while address base+5 gets -1 and no lines. EndJob and the calls with null records
    // add no lines.
    for (const Case& c : {Case{kBaseAddress, 0}, Case{kBaseAddress + 5, -1}}) {
        SCOPED_TRACE(c.index);
        lines.clear();
        int32_t address = int32_t(c.address);
        PageRecord page{};
        page.index = 77;
        request(EntityRequest::StartPage, &address, &page);
        EXPECT_EQ(page.index, c.index);
        auto data = std::make_unique<ScanDataRecord>();
        // SaveScanData carries the address in and the device index out through the same int32.
        int32_t inOut = int32_t(c.address);
        request(EntityRequest::SaveScanData, &inOut, data.get());
        EXPECT_EQ(inOut, c.index);
        page.index = 77;
        request(EntityRequest::EndPage, &address, &page);
        EXPECT_EQ(page.index, c.index);
        int32_t jobIndex = 77;
        request(EntityRequest::EndJob, &address, &jobIndex);
        EXPECT_EQ(jobIndex, c.index);
        request(EntityRequest::EndJob, &address, nullptr);
        request(EntityRequest::StartPage, &address, nullptr);
        request(EntityRequest::EndPage, &address, nullptr);

        std::vector<std::string> expected;
        if (c.index >= 0)
            expected = {"Error! START Scan Page in Entity", "Error! Save Scan Data in Entity",
                        "Error! Finish Scan Page in Entity"};
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(EntityManagerTest, FallbackWarningAppearsOnceASecondAfterTheJob) {
    platform::ScopedVirtualClock clock;
    std::vector<platform::MessageBoxRequest> boxes;
    platform::setMessageBoxAnswerer([&](const platform::MessageBoxRequest& box) {
        boxes.push_back(box);
        return platform::IDOK;
    });
    add(0);
    DeviceRecord d = device(0);
    // Flag bit 1 together with a folder that does not exist makes EndJob schedule a fallback
    // warning.
    d.flags = 1;
    copyText(d.saveFolder, "/nowhere/scans/");
    request(EntityRequest::UpdateDevice, nullptr, &d);

    int32_t address = int32_t(kBaseAddress);
    request(EntityRequest::EndJob, &address, nullptr);
    // Nothing is shown at 999 ms. The box appears at 1000 ms, and a further 5000 ms brings no
    // second box.
    clock.clock.advance(999);
    EXPECT_TRUE(boxes.empty());
    clock.clock.advance(1);
    clock.clock.advance(5000);
    platform::setMessageBoxAnswerer({});

    ASSERT_EQ(boxes.size(), 1u);
    // The shipped text names the folder the image actually went to.
    std::string used = defaultSaveFolder();
    // The last character of the default folder is dropped, because the message names the folder
    // without it.
    used.pop_back();
    EXPECT_EQ(boxes[0].text,
              "\"/nowhere/scans/\" is invalid path.\n"
              "Your image is saved in \"" +
                  used + "\" instead.");
    EXPECT_EQ(boxes[0].caption, "Pellux");
    EXPECT_EQ(boxes[0].flags, platform::MB_OK);
    // Showing the warning clears flag bit 1.
    EXPECT_EQ(device(0).flags & 1, 0);
}

// A store that cannot be read whole is moved aside before anything is written, the user is
// told once where it is, and the new store is saved beside it.
TEST_F(EntityManagerTest, UnreadableStoreIsKeptAndTheUserToldOnce) {
    add(0);
    add(1);
    m_entity = nullptr;
    const std::vector<char> whole = file();
    // One case ends 100 bytes into the second device record, after the 12 leading bytes and the
    // first record. The other is 70000 bytes of a single repeated value.
    const std::pair<const char*, std::vector<char>> cases[] = {
        {"cut inside a record",
         std::vector<char>(whole.begin(), whole.begin() + 12 + sizeof(DeviceRecord) + 100)},
        {"garbage", std::vector<char>(70000, '\x7F')},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::string folder = std::filesystem::path(m_env.configFile()).parent_path();
        // The folder is emptied for each case, so the renamed file is the only entry left
        // afterwards.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        testing::writeFile(m_env.configFile(), bytes);
        std::vector<platform::MessageBoxRequest> boxes;
        platform::setMessageBoxAnswerer([&](const platform::MessageBoxRequest& box) {
            boxes.push_back(box);
            return platform::IDOK;
        });
        start();
        EXPECT_EQ(count(EntityRequest::GetDeviceCount), 0);
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            kept.push_back(entry.path().filename());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rfind("PXConfig.pxc.unreadable-", 0), 0u) << kept[0];
        // Only the length of the sample name is compared, so the suffix added to the kept name
        // must have that many characters.
        EXPECT_EQ(kept[0].size(), std::string("PXConfig.pxc.unreadable-20261215-114000").size());
        EXPECT_EQ(testing::readFile(folder + "/" + kept[0]), bytes);

        // The box arrives through the event loop. The second run checks that it is not raised
        // again.
        platform::processEvents();
        platform::processEvents();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The stored devices could not be read. The file is kept as:\n" +
                                     folder + "/" + kept[0]);
        EXPECT_EQ(boxes[0].caption, "Pellux");

        // The next save writes a new store and leaves the kept file alone.
        add(3);
        EXPECT_EQ(testing::readFile(folder + "/" + kept[0]), bytes);
        EXPECT_TRUE(std::filesystem::exists(m_env.configFile()));
        m_entity = nullptr;
        start();
        platform::processEvents();
        platform::setMessageBoxAnswerer({});
        EXPECT_EQ(boxes.size(), 1u) << "a readable store raises nothing";
        EXPECT_EQ(count(EntityRequest::GetDeviceCount), 1);
    }
}

TEST_F(EntityManagerTest, StartJobClearsThePendingWarning) {
    add(0);
    DeviceRecord d = device(0);
    d.flags = 1;
    request(EntityRequest::UpdateDevice, nullptr, &d);
    int32_t address = int32_t(kBaseAddress);
    DocumentStartRecord document{};
    request(EntityRequest::StartJob, &address, &document);
    EXPECT_EQ(device(0).flags & 1, 0);
}

TEST_F(EntityManagerTest, HiddenWindowLivesWithTheComponent) {
    // The hidden window exists exactly while a handler does. start runs again at the end so the
    // fixture still has a handler when it is torn down.
    EXPECT_NE(platform::MessageWindow::find(kEntityWindowTitle), nullptr);
    m_entity = nullptr;
    EXPECT_EQ(platform::MessageWindow::find(kEntityWindowTitle), nullptr);
    start();
}

TEST(EntityComponent, LibraryCreatesAWorkingComponent) {
    TempEnv env;
    // The component is loaded from the library file and has its own TempEnv. After Shutdown and
    // delete, the file holds one device record, one preference record and the 24 other bytes.
    platform::CreateResult created = platform::createComponent(kEntityLibrary);
    ASSERT_NE(created.component, nullptr) << created.error;
    auto* entity = dynamic_cast<IEntityHandler*>(created.component);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->Initialize(), S_OK);
    DeviceRecord d = wizardRecord(3);
    int32_t index = -5;
    EXPECT_EQ(entity->RequestEntityService(id(EntityRequest::AddDevice), &index, ptr(&d)), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(entity->RequestEntityService(id(EntityRequest::Shutdown), nullptr, 0), S_OK);
    delete created.component;
    EXPECT_EQ(testing::readFile(env.configFile()).size(),
              24 + sizeof(DeviceRecord) + sizeof(PreferenceRecord));
}

}  // namespace
}  // namespace pellux
