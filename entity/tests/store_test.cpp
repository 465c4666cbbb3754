/*
 * Exercises the configuration store end to end: loading a file made of two tagged, counted
 * sections of fixed-size device and preference records, rejecting inconsistent files and flagging
 * them as unreadable, moving such files aside under a dated name, saving with owner-only
 * permissions without damaging the old file on failure, and editing the in-memory device and
 * preference lists. Test files are built byte by byte with configBytes so that each tag, count and
 * number of records can be made to disagree. Each test gets a fresh TempEnv; configFilePath, the
 * documents folder and the home folder all resolve inside it.
 */
#include "entity/store.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "entity/tests/entity_test_env.h"

namespace pellux {
namespace {

using testing::TempEnv;

// Record sizes come straight from the structs, so the offset arithmetic below follows any layout
// change. Each section header is an 8-byte tag plus a 4-byte count, 12 bytes, so device records
// start at offset 12.
constexpr size_t kDeviceSize = sizeof(DeviceRecord);
constexpr size_t kPreferenceSize = sizeof(PreferenceRecord);

// The address and the first uniqueId byte both derive from index: index 1 with address 0x0A000002
// gets uniqueId[0] = 2, which the lookup test relies on. State Online and a 5000 ms timeout are
// the values that save must not write to disk.
DeviceRecord makeDevice(int32_t index, uint32_t address) {
    DeviceRecord d{};
    d.index = index;
    copyText(d.name, "Scanner " + std::to_string(index));
    d.discovery.address = address;
    d.discovery.uniqueId[0] = uint8_t(index + 1);
    d.state = int32_t(DeviceState::Online);
    d.registrationTimeoutMs = 5000;
    return d;
}

// Only the index and the first profile name are set; the rest stays zero, so byte comparisons of
// reloaded preferences are deterministic.
PreferenceRecord makePreference(int32_t index) {
    PreferenceRecord p{};
    p.index = index;
    copyText(p.profiles[0].name, "Set" + std::to_string(index));
    return p;
}

// Appends size raw bytes in host order, so counts and records land exactly as they sit in memory.
void append(std::vector<char>& out, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    out.insert(out.end(), p, p + size);
}

// A file as the store writes it, with every part under the test's control.
std::vector<char> configBytes(const char* deviceTag, int32_t deviceCount, int devices,
                              const char* preferenceTag, int32_t preferenceCount, int preferences) {
    // The counts and the number of records actually written are separate arguments, so a file can
    // claim more or fewer records than it holds. Each tag is copied as exactly 8 bytes: a
    // 7-character literal brings its zero byte along, and an 8-character one does not.
    std::vector<char> out;
    append(out, deviceTag, 8);
    append(out, &deviceCount, 4);
    for (int i = 0; i < devices; ++i) {
        DeviceRecord d = makeDevice(i, 0x0A000001u + uint32_t(i));
        append(out, &d, sizeof d);
    }
    append(out, preferenceTag, 8);
    append(out, &preferenceCount, 4);
    for (int i = 0; i < preferences; ++i) {
        PreferenceRecord p = makePreference(i);
        append(out, &p, sizeof p);
    }
    return out;
}

// Each tag is 7 characters plus the terminating zero, which fills the 8-byte tag slot.
const char kDeviceTag[9] = "PXCPROP";
const char kPreferenceTag[9] = "PXCPREF";

// One load scenario. expected is both the return value of load and the device and preference
// counts afterwards.
struct LoadCase {
    const char* what;
    std::vector<char> bytes;
    int expected;
    bool unreadable = false;  // the file held something the load could not take
};

// Truncates a built file to size bytes, simulating a partial write.
std::vector<char> cut(std::vector<char> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(ConfigStoreLoad, AcceptsOnlyConsistentFiles) {
    // Every failing case expects load to return 0 with both lists empty and the unreadable flag
    // set, while an empty file counts as no configuration rather than as damage. The cut sizes
    // trace as follows: 12 + kDeviceSize + 300 keeps the header, the first device and 300 bytes
    // after it; 24 + kDeviceSize + kPreferenceSize - 1 is one byte short of the complete
    // one-device, one-preference file.
    const std::vector<LoadCase> cases = {
        {"two devices, two preferences", configBytes(kDeviceTag, 2, 2, kPreferenceTag, 2, 2), 2},
        {"empty file", {}, 0},
        {"zero counts", configBytes(kDeviceTag, 0, 0, kPreferenceTag, 0, 0), 0},
        {"two devices, one preference", configBytes(kDeviceTag, 2, 2, kPreferenceTag, 1, 1), 0,
         true},
        {"cut inside the second device",
         cut(configBytes(kDeviceTag, 2, 2, kPreferenceTag, 2, 2), 12 + kDeviceSize + 300), 0, true},
        {"cut inside the last preference",
         cut(configBytes(kDeviceTag, 1, 1, kPreferenceTag, 1, 1),
             24 + kDeviceSize + kPreferenceSize - 1),
         0, true},
        {"wrong device tag", configBytes("PXCPROX", 1, 1, kPreferenceTag, 1, 1), 0, true},
        {"tag without its zero byte", configBytes("PXCPROPX", 1, 1, kPreferenceTag, 1, 1), 0, true},
        {"wrong preference tag", configBytes(kDeviceTag, 1, 1, "PXCPROP", 1, 1), 0, true},
        {"negative count", configBytes(kDeviceTag, -1, 0, kPreferenceTag, -1, 0), 0, true},
        {"count far beyond the file", configBytes(kDeviceTag, 0x7FFFFFFF, 1, kPreferenceTag, 1, 1),
         0, true},
        {"garbage", std::vector<char>(5000, '\x5A'), 0, true},
    };
    TempEnv env;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is rewritten for each case and a new store is built, so no state carries
        // over between cases.
        testing::writeFile(env.root() + "/case.pxc", c.bytes);
        ConfigStore store;
        EXPECT_EQ(store.load(env.root() + "/case.pxc"), c.expected);
        EXPECT_EQ(store.deviceCount(), c.expected);
        EXPECT_EQ(store.preferenceCount(), c.expected);
        EXPECT_EQ(store.unreadable(), c.unreadable);
    }
}

TEST(ConfigStoreLoad, UnreadableFileIsKeptUnderADatedName) {
    TempEnv env;
    const std::string path = env.root() + "/PXConfig.pxc";
    const std::vector<char> garbage(100, '\x01');
    // tm_year counts from 1900 and tm_mon from zero. tm_sec stays zero, which is why both expected
    // names end in 00 seconds.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 11;
    when.tm_min = 40;
    // The first move takes the plain dated name. The second, finding that name taken, gets a -2
    // suffix instead of overwriting it. Each call moves the file away, as the exists check
    // confirms, so the file is rewritten at the top of the loop.
    for (const char* expected :
         {"PXConfig.pxc.unreadable-20261215-114000", "PXConfig.pxc.unreadable-20261215-114000-2"}) {
        testing::writeFile(path, garbage);
        const std::optional<std::string> kept = keepUnreadableFile(path, when);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, env.root() + "/" + expected);
        EXPECT_EQ(testing::readFile(*kept), garbage);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(keepUnreadableFile(path, when)) << "nothing left to move";
}

TEST(ConfigStoreLoad, MissingFileGivesNoDevices) {
    TempEnv env;
    ConfigStore store;
    // The parent folder does not exist either; this still gives a plain empty result.
    EXPECT_EQ(store.load(env.root() + "/nothing/PXConfig.pxc"), 0);
    EXPECT_EQ(store.deviceCount(), 0);
}

TEST(ConfigStoreSave, ZeroCountFileIsRewrittenAsTwentyFourBytes) {
    TempEnv env;
    std::string path = configFilePath();
    testing::writeFile(path, configBytes(kDeviceTag, 0, 0, kPreferenceTag, 0, 0));
    ConfigStore store;
    ASSERT_EQ(store.load(path), 0);
    ASSERT_TRUE(store.save(path).ok);

    std::vector<char> bytes = testing::readFile(path);
    // Each section is its 8-byte tag followed by a zero 4-byte count: 2 × 12 = 24 bytes, with no
    // padding or trailer.
    const char expected[24] = {'P', 'X', 'C', 'P', 'R', 'O', 'P', 0, 0, 0, 0, 0,
                               'P', 'X', 'C', 'P', 'R', 'E', 'F', 0, 0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
}

TEST(ConfigStoreSave, StoredCopyIsDisconnectedWhileMemoryKeepsItsState) {
    TempEnv env;
    std::string path = configFilePath();
    testing::writeFile(path, configBytes(kDeviceTag, 2, 2, kPreferenceTag, 2, 2));
    ConfigStore store;
    ASSERT_EQ(store.load(path), 2);
    // makeDevice already sets Online; setting it through the store as well pins the in-memory
    // state to Online just before save.
    store.setState(0x0A000001u, int32_t(DeviceState::Online));
    ASSERT_TRUE(store.save(path).ok);

    std::vector<char> bytes = testing::readFile(path);
    ASSERT_EQ(bytes.size(), 24 + 2 * kDeviceSize + 2 * kPreferenceSize);
    for (int i = 0; i < 2; ++i) {
        DeviceRecord stored;
        // Device i sits after the 12-byte header, so i = 1 starts at 12 + kDeviceSize.
        std::memcpy(&stored, bytes.data() + 12 + size_t(i) * kDeviceSize, kDeviceSize);
        EXPECT_EQ(stored.state, int32_t(DeviceState::Disconnected));
        EXPECT_EQ(stored.registrationTimeoutMs, 0);
        // Everything else is stored byte for byte.
        DeviceRecord expected = *store.device(i);
        expected.state = stored.state;
        expected.registrationTimeoutMs = 0;
        EXPECT_EQ(std::memcmp(&stored, &expected, kDeviceSize), 0);
    }
    // save writes a modified copy and leaves the records in memory untouched.
    EXPECT_EQ(store.device(0)->state, int32_t(DeviceState::Online));
    EXPECT_EQ(store.device(0)->registrationTimeoutMs, 5000);

    ConfigStore reloaded;
    ASSERT_EQ(reloaded.load(path), 2);
    // Preferences carry no transient fields, so the reloaded record matches the saved one byte for
    // byte.
    EXPECT_EQ(std::memcmp(reloaded.preference(1), store.preference(1), kPreferenceSize), 0);
}

TEST(ConfigStoreSave, FileIsReadableByItsOwnerOnly) {
    TempEnv env;
    std::string path = configFilePath();
    // Even an older file that others could read, and a permissive umask, end up as 0600.
    testing::writeFile(path, {});
    chmod(path.c_str(), 0644);
    // umask(0) would let a plain create produce a world-readable file. It is restored before the
    // assertions so that a failure cannot leak it into later tests.
    mode_t oldMask = umask(0);
    ConfigStore store;
    SaveResult result = store.save(path);
    umask(oldMask);
    ASSERT_TRUE(result.ok);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Fails every write beyond limit bytes with EFBIG, as a full disk would fail it.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first. Under its default action, exceeding RLIMIT_FSIZE kills the
    // process; with the signal ignored, the write fails with EFBIG instead. Only the soft limit is
    // lowered, which an unprivileged process may do.
    explicit FileSizeLimit(rlim_t limit) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores both the limit and the previous handler, so later tests can write files of any size
    // again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(ConfigStoreSave, FailedWriteLeavesThePreviousFileIntact) {
    TempEnv env;
    std::string path = configFilePath();
    std::vector<char> previous = configBytes(kDeviceTag, 1, 1, kPreferenceTag, 1, 1);
    testing::writeFile(path, previous);

    ConfigStore store;
    ASSERT_EQ(store.load(path), 1);
    // The added device and preference make the new state larger than the previous file, so a limit
    // of exactly previous.size() bytes cuts the save short.
    DeviceRecord added = makeDevice(0, 0x0A000009u);
    store.completeAndAppend(added, "/tmp/");
    store.appendPreference(std::make_unique<PreferenceRecord>(makePreference(1)));

    SaveResult result;
    {
        // The limit lives only in this block, so the second save below runs without it.
        FileSizeLimit limit(previous.size());
        result = store.save(path);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(testing::readFile(path), previous);
    // No half-written file is left beside it.
    size_t files = 0;
    // Counting every entry in the folder catches a leftover file of any name; the config file
    // itself is the single expected entry.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);

    // Once the disk has room again the whole state is written.
    ASSERT_TRUE(store.save(path).ok);
    ConfigStore reloaded;
    // Two devices load back: the original one plus the appended one, with preferences matching.
    EXPECT_EQ(reloaded.load(path), 2);
}

TEST(ConfigStorePath, LivesInTheProductFolderOfTheDataHome) {
    TempEnv env;
    // configFilePath also creates its folder, as the directory checks confirm.
    EXPECT_EQ(configFilePath(), env.configFile());
    EXPECT_TRUE(std::filesystem::is_directory(env.root() + "/data/Ulvar KV Pellux"));

    // XDG_DATA_HOME is pointed at a path that does not exist yet, so the folder and its parents
    // must be created.
    env.set("XDG_DATA_HOME", env.root() + "/fresh/share");
    EXPECT_EQ(configFilePath(), env.root() + "/fresh/share/Ulvar KV Pellux/PXConfig.pxc");
    EXPECT_TRUE(std::filesystem::is_directory(env.root() + "/fresh/share/Ulvar KV Pellux"));
}

TEST(ConfigStoreDevices, CompleteAndAppendFillsTheStoredFields) {
    ConfigStore store;
    DeviceRecord first = makeDevice(7, 0x0A000001u);
    // A first device makes the next one land at position 1, showing that completeAndAppend
    // replaces the caller's index 99 with the record's position.
    store.completeAndAppend(first, "/home/u/Documents/");
    DeviceRecord record = makeDevice(99, 0x0A000002u);
    // filePrefix is derived from the name, and here it is expected to hold exactly 64 'N'
    // characters.
    std::memset(record.name, 'N', sizeof record.name);  // a name without a terminator
    record.flags = 1;
    // The record is completed in place and its new position is returned.
    EXPECT_EQ(store.completeAndAppend(record, "/home/u/Documents/"), 1);

    EXPECT_EQ(record.index, 1);
    // The caller's Online state and 5000 ms timeout are replaced by the stored, disconnected form,
    // and flags set to 1 shows up as openAfterScan 1.
    EXPECT_EQ(record.constant18, 19);
    EXPECT_EQ(record.state, int32_t(DeviceState::Disconnected));
    EXPECT_EQ(record.zero92, 0);
    EXPECT_EQ(record.registrationTimeoutMs, 0);
    EXPECT_EQ(record.namingScheme, 0);
    EXPECT_EQ(fieldText(record.filePrefix), std::string(64, 'N'));
    EXPECT_EQ(fieldText(record.saveFolder), "/home/u/Documents/");
    EXPECT_EQ(record.openAfterScan, 1);
    // The stored record equals the caller's completed copy byte for byte.
    EXPECT_EQ(std::memcmp(store.device(1), &record, kDeviceSize), 0);
}

TEST(ConfigStoreDevices, RemovalRenumbersLaterDevicesAndPreferences) {
    struct Case {
        int removed;
        std::vector<uint32_t> remainingAddresses;
    };
    // Removing the first, the middle and the last device covers renumbering both with and without
    // later entries to shift.
    const std::vector<Case> cases = {
        {0, {0x0A000002u, 0x0A000003u}},
        {1, {0x0A000001u, 0x0A000003u}},
        {2, {0x0A000001u, 0x0A000002u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        ConfigStore store;
        for (int i = 0; i < 3; ++i) {
            DeviceRecord d = makeDevice(i, 0x0A000001u + uint32_t(i));
            store.completeAndAppend(d, "/tmp/");
            store.appendPreference(std::make_unique<PreferenceRecord>(makePreference(i)));
        }
        // removeDeviceByAddress returns the position the device held. Preferences are removed
        // separately by position, and both lists renumber their index fields so they stay
        // 0..count-1.
        ASSERT_EQ(store.removeDeviceByAddress(0x0A000001u + uint32_t(c.removed)), c.removed);
        ASSERT_TRUE(store.removePreferenceAt(c.removed));
        ASSERT_EQ(store.deviceCount(), 2);
        ASSERT_EQ(store.preferenceCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(store.device(i)->index, i);
            EXPECT_EQ(store.device(i)->discovery.address, c.remainingAddresses[size_t(i)]);
            EXPECT_EQ(store.preference(i)->index, i);
        }
    }
    ConfigStore store;
    // -1 means no device has that address, here because the store is empty.
    EXPECT_EQ(store.removeDeviceByAddress(0x0A000001u), -1);
}

TEST(ConfigStoreDevices, LookupsAndWarningFlag) {
    ConfigStore store;
    for (int i = 0; i < 2; ++i) {
        DeviceRecord d = makeDevice(i, 0x0A000001u + uint32_t(i));
        store.completeAndAppend(d, "/tmp/");
    }
    EXPECT_EQ(store.findByAddress(0x0A000002u), 1);
    EXPECT_EQ(store.findByAddress(0x0A0000FFu), -1);
    // Only the first byte is set, matching makeDevice(1), whose uniqueId[0] is index + 1 = 2 and
    // whose other bytes are zero.
    const uint8_t uid[8] = {2};
    EXPECT_EQ(store.findByUid(uid), 1);
    const uint8_t unknown[8] = {9};
    EXPECT_EQ(store.findByUid(unknown), -1);

    // Warnings are kept per address: setting one on the second device leaves the first clear.
    EXPECT_EQ(store.warning(0x0A000002u), 0);
    store.setWarning(0x0A000002u);
    EXPECT_NE(store.warning(0x0A000002u), 0);
    EXPECT_EQ(store.warning(0x0A000001u), 0);
    store.clearWarning(0x0A000002u);
    EXPECT_EQ(store.warning(0x0A000002u), 0);
}

TEST(DefaultSaveFolder, DocumentsWhenWritableElseTheSpareFolder) {
    TempEnv env;
    // A file of the user's that happens to carry the probe's old name is left alone.
    std::ofstream(env.documents() + "/ScanFolder") << "keep me";
    // Documents is writable, so it is chosen, with a trailing slash. The user's file keeps its 7
    // bytes, and the folder still holds exactly one entry, so the check leaves nothing behind.
    EXPECT_EQ(defaultSaveFolder(), env.documents() + "/");
    EXPECT_EQ(testing::readFile(env.documents() + "/ScanFolder").size(), 7u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.documents()),
                            std::filesystem::directory_iterator()),
              1);

    // Without a Documents folder, the spare folder under home is used and created on demand.
    std::filesystem::remove_all(env.documents());
    EXPECT_EQ(defaultSaveFolder(), env.home() + "/PXCImageFolder/");
    EXPECT_TRUE(std::filesystem::is_directory(env.home() + "/PXCImageFolder"));
}

}  // namespace
}  // namespace pellux
