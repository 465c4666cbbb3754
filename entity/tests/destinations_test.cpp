/*
 * Tests how default scan settings are derived from a scanner's discovery capabilities and the
 * locale, and how the destination tables of a preference record are built and refreshed. The
 * destination tables come from a settings file and from which programs are installed.
 * DestinationsTest gives each test a temporary environment and a context that points at the
 * fixture settings file and at separate system, documents and fallback folders, so install and
 * uninstall change what buildDefaultPreference and refreshDestinations find. Later tests cover
 * reading destination lines, checking the shipped settings file, and
 * applyPreferenceForDestination, which copies a stored record into a working buffer.
 */
#include "entity/destinations.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "entity/tests/entity_test_env.h"
#include "platform/ini.h"

namespace pellux {
namespace {

using testing::TempEnv;

// A fixture settings file from the source tree, so the tests do not depend on the shipped file.
const std::string kFixture = std::string(PELLUX_SOURCE_DIR) + "/entity/tests/data/pellux.ini";
// Installed in this order; the tests expect the first three to land on the front panel and the
// other two in the available list.
const char* const kFivePrograms[] = {"pxtest-viewer", "pxtest-pdf", "pxtest-editor",
                                     "pxtest-office", "pxtest-archive"};

// Uses the same resolution mask for colour and black and white on both axes; tests that need
// separate black and white masks overwrite them afterwards.
DiscoveryRecord makeCaps(uint32_t compositions, uint32_t compressions, uint32_t fileTypes,
                         uint32_t resolutions) {
    DiscoveryRecord caps{};
    caps.compositions = compositions;
    caps.compressions = compressions;
    caps.fileTypes = fileTypes;
    caps.xResolutionFlags = caps.yResolutionFlags = resolutions;
    caps.bwXResolutionFlags = caps.bwYResolutionFlags = resolutions;
    return caps;
}

// Each case gives capability masks and the composition, compression, file type and resolution that
// defaultSettings must choose from them.
TEST(DefaultSettings, ScanSettingsFollowTheCapabilities) {
    struct Case {
        const char* what;
        DiscoveryRecord caps;
        uint32_t composition, compression, fileType;
        uint16_t resolution;
    };
    DiscoveryRecord grayMustBeRaw = makeCaps(0x48, 0x2A, 0x0E, 0x1FF);
    grayMustBeRaw.exceptionFlags = exception_flags::kGrayUncompressed;
    DiscoveryRecord bwMasks = makeCaps(0x01, 0x04, 0x04, 0x08);
    bwMasks.bwXResolutionFlags = 0x30;  // 300 and 400
    bwMasks.bwYResolutionFlags = 0x20;  // 400 only
    // The resolution rows show that the pick does not simply follow bit order: 300 wins over 150,
    // 600 over 1200, and 1200 is the answer when no resolution bit is set.
    const Case cases[] = {
        {"all compositions", makeCaps(0x49, 0x2A, 0x0E, 0x1FF), 1, 8, 2, 200},
        {"colour only", makeCaps(0x40, 0x2A, 0x0E, 0x1FF), 64, 32, 8, 200},
        {"colour without JPEG files", makeCaps(0x40, 0x20, 0x06, 0x1FF), 64, 32, 1, 200},
        {"colour without JPEG", makeCaps(0x40, 0x0A, 0x0C, 0x1FF), 64, 1, 4, 200},
        {"halftone with MR only", makeCaps(0x02, 0x04, 0x00, 0x1FF), 2, 4, 1, 200},
        {"grayscale that must stay raw", grayMustBeRaw, 8, 1, 2, 200},
        {"black and white uses its own masks", bwMasks, 1, 4, 4, 400},
        {"no composition", makeCaps(0, 0x2A, 0x0E, 0x1FF), 0, 1, 2, 200},
        {"300 before 150", makeCaps(0x40, 0, 0, 0x14), 64, 1, 1, 300},
        {"600 before 1200", makeCaps(0x40, 0, 0, 0xC0), 64, 1, 1, 600},
        {"2400 only", makeCaps(0x40, 0, 0, 0x100), 64, 1, 1, 2400},
        {"no resolution", makeCaps(0x40, 0, 0, 0), 64, 1, 1, 1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case here is English; language affects only the paper choice, which the next test
        // covers.
        DefaultSettings s = defaultSettings(c.caps, true);
        EXPECT_EQ(s.composition, c.composition);
        EXPECT_EQ(s.compression, c.compression);
        EXPECT_EQ(s.fileType, c.fileType);
        EXPECT_EQ(s.resolution, c.resolution);
    }
}

// Each case checks the detect mode, paper code and scan area chosen from the maximum size, the
// detect-mode mask, the exception flags and the language.
TEST(DefaultSettings, PaperFromDetectModesSizeAndLanguage) {
    struct Case {
        const char* what;
        uint32_t width, height, detect, exceptions;
        bool english;
        uint32_t mode;
        int32_t code;
        float x1, y1, x2, y2;
    };
    // With a detect mode that fixes no paper size, or when paper is chosen at the scanner, the
    // area stays all zero. Language decides only when both A4 and Letter fit: English gives Letter
    // (code 1) and German gives A4 (code 0).
    const Case cases[] = {
        {"Letter-sized scanner, English", 10200, 13200, 4, 0, true, 4, 1, 3.3f, 3.3f, 211.7f,
         275.7f},
        {"Letter-sized scanner, German: A4 does not fit", 10200, 13200, 4, 0, false, 4, 1, 3.3f,
         3.3f, 211.7f, 275.7f},
        {"A4 and Letter fit, English", 10200, 14100, 4, 0, true, 4, 1, 3.3f, 3.3f, 211.7f, 275.7f},
        {"A4 and Letter fit, German", 10200, 14100, 4, 0, false, 4, 0, 3.3f, 3.3f, 206.7f, 293.7f},
        {"A4 only fits", 9850, 14100, 4, 0, true, 4, 0, 3.3f, 3.3f, 206.7f, 293.7f},
        {"neither fits", 9000, 9000, 4, 0, true, 4, 9, 3.3f, 3.3f, 191.7f, 191.7f},
        {"detect modes 1 and 2", 10200, 13200, 3, 0, true, 0, 12, 0, 0, 0, 0},
        {"paper chosen at the scanner", 10200, 13200, 4, exception_flags::kPaperSizeAtScanner, true,
         0, 12, 0, 0, 0, 0},
        {"detect mode 1", 10200, 13200, 5, 0, true, 1, 10, 0, 0, 0, 0},
        {"detect mode 2", 10200, 13200, 6, 0, true, 2, 11, 0, 0, 0, 0},
        {"no detect mode", 10200, 13200, 0, 0, true, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiscoveryRecord caps = makeCaps(0x40, 0x20, 0x08, 0x08);
        caps.maxWidth = c.width;
        caps.maxHeight = c.height;
        caps.paperDetectModes = c.detect;
        caps.exceptionFlags = c.exceptions;
        DefaultSettings s = defaultSettings(caps, c.english);
        EXPECT_EQ(s.paperDetectMode, c.mode);
        EXPECT_EQ(s.paperCode, c.code);
        EXPECT_FLOAT_EQ(s.x1, c.x1);
        EXPECT_FLOAT_EQ(s.y1, c.y1);
        EXPECT_FLOAT_EQ(s.x2, c.x2);
        EXPECT_FLOAT_EQ(s.y2, c.y2);
    }
    // The maximum area adds the 5 mm margin to the truncated size.
    DiscoveryRecord caps = makeCaps(0x40, 0, 0, 0);
    caps.maxWidth = 10200;
    caps.maxHeight = 13200;
    DefaultSettings s = defaultSettings(caps, true);
    EXPECT_FLOAT_EQ(s.maxX1, 3.3f);
    EXPECT_FLOAT_EQ(s.maxY1, 3.3f);
    EXPECT_FLOAT_EQ(s.maxX2, 216.7f);
    EXPECT_FLOAT_EQ(s.maxY2, 280.7f);
}

TEST(DefaultSettings, EnglishComesFromTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        bool english;
    };
    // LC_ALL wins over LANG whenever it is set, only an "en" prefix counts (so "eo" does not), and
    // "C" or an empty LANG mean not English.
    const Case cases[] = {
        {"", "en_US.UTF-8", true}, {"", "en", true},        {"de_DE.UTF-8", "en_US", false},
        {"en_GB", "de_DE", true},  {"", "eo.UTF-8", false}, {"", "C", false},
        {"", "", false},
    };
    TempEnv env;
    // Set empty for every case so a value from the host cannot affect the outcome; only LC_ALL and
    // LANG vary.
    env.set("LC_MESSAGES", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lang);
        env.set("LC_ALL", c.lcAll);
        env.set("LANG", c.lang);
        EXPECT_EQ(systemLanguageIsEnglish(), c.english);
    }
}

class DestinationsTest : public ::testing::Test {
protected:
    DestinationsTest() {
        m_caps = makeCaps(0x49, 0x2A, 0x0E, 0x1FF);
        // Black and white gets its own, smaller resolution set, separate from the full colour
        // mask.
        m_caps.bwXResolutionFlags = m_caps.bwYResolutionFlags = 0x14;  // 150 and 300
        m_caps.maxWidth = 10200;
        m_caps.maxHeight = 13200;
        m_caps.paperDetectModes = 4;
        // Points at the fixture settings file; the system folder is created so that programs can
        // be installed into it as well.
        m_context.settingsPath = kFixture;
        std::filesystem::create_directories(m_env.root() + "/system");
        m_context.systemDir = m_env.root() + "/system";
        m_context.documentsDir = m_env.documents();
        // The fallback used when the documents folder cannot be written.
        m_context.imageFolderFallback = m_env.home() + "/PXImageFolder/";
        m_context.defaultProfileName = "Default";
        m_context.english = true;
    }

    void installFive() {
        for (const char* program : kFivePrograms)
            m_env.install(program);
    }

    // Builds with index 4; FirstLinesGoToTheFrontPanelAndMyDocumentsAlways checks that this index
    // is carried into the record.
    std::unique_ptr<PreferenceRecord> build() {
        return buildDefaultPreference(m_caps, 4, m_context);
    }

    // Collects only non-empty slots, in slot order; strnlen bounds the read because a full name
    // field need not end in a zero.
    static std::vector<std::string> names(const DestinationEntry (&table)[kDestinationSlots]) {
        std::vector<std::string> out;
        for (const auto& entry : table) {
            if (entry.name[0] != 0)
                out.push_back(std::string(entry.name, strnlen(entry.name, sizeof entry.name)));
        }
        return out;
    }

    // A used slot k must carry position k + 1 and inUse 1, and an empty one zero in both, so gaps
    // or stale numbers show up per slot.
    static void expectNumbered(const DestinationEntry (&table)[kDestinationSlots]) {
        for (int k = 0; k < kDestinationSlots; ++k) {
            bool used = table[k].name[0] != 0;
            EXPECT_EQ(table[k].position, used ? k + 1 : 0) << "slot " << k;
            EXPECT_EQ(table[k].inUse, used ? 1 : 0) << "slot " << k;
        }
    }

    TempEnv m_env;
    DiscoveryRecord m_caps{};
    DestinationContext m_context;
};

using Names = std::vector<std::string>;

TEST_F(DestinationsTest, FirstLinesGoToTheFrontPanelAndMyDocumentsAlways) {
    installFive();
    auto record = build();
    // My Documents is always added after the installed front-panel programs; the first character
    // of each name belongs to the stored name as the table holds it.
    EXPECT_EQ(names(record->frontPanel),
              (Names{"1Viewer", "1PDF Reader", "0Editor", "0My Documents"}));
    EXPECT_EQ(names(record->available), (Names{"1Office", "1Archive"}));
    expectNumbered(record->frontPanel);
    expectNumbered(record->available);

    // The scanner's panel lists the front-panel names.
    for (int k = 0; k < kDestinationSlots; ++k)
        EXPECT_EQ(std::memcmp(record->profiles[0].settings.destinations[k],
                              record->frontPanel[k].name, 31),
                  0);
    // The first two profiles must agree in their leading 40 + 52 bytes.
    EXPECT_EQ(record->index, 4);
    EXPECT_EQ(fieldText(record->profiles[1].name), "Default");
    EXPECT_EQ(std::memcmp(&record->profiles[0], &record->profiles[1], 40 + 52), 0);
}

TEST_F(DestinationsTest, LinePositionsCountUninstalledPrograms) {
    installFive();
    m_env.uninstall("pxtest-pdf");
    auto record = build();
    // PDF Reader's place is not filled from the available list: Office stays available, so where
    // an entry goes depends on its line in the settings file, not on how many earlier programs are
    // installed.
    EXPECT_EQ(names(record->frontPanel), (Names{"1Viewer", "0Editor", "0My Documents"}));
    EXPECT_EQ(names(record->available), (Names{"1Office", "1Archive"}));
}

TEST_F(DestinationsTest, EntriesTakeTheirSettingsFromTheirSection) {
    installFive();
    auto record = build();
    struct Expected {
        const DestinationEntry* entry;
        std::string path;
        int32_t composition, compression, fileType;
        uint16_t resolution;
    };
    const std::string docs = m_env.documents();
    const Expected cases[] = {
        {&record->frontPanel[0], m_env.bin() + "/pxtest-viewer", 64, 32, 8, 200},
        {&record->frontPanel[1], m_env.bin() + "/pxtest-pdf", 1, 8, 2, 300},
        {&record->frontPanel[2], m_env.bin() + "/pxtest-editor", 8, 32, 8, 200},
        {&record->frontPanel[3], docs + "/", 1, 8, 2, 300},
        {&record->available[0], m_env.bin() + "/pxtest-office", 8, 1, 2, 200},
        {&record->available[1], m_env.bin() + "/pxtest-archive", 0, 1, 2, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry->name);
        // Programs point at their installed executable, and My Documents points at the documents
        // folder with a trailing '/'; every entry saves into the documents folder.
        EXPECT_EQ(fieldText(c.entry->applicationPath), c.path);
        EXPECT_EQ(fieldText(c.entry->saveFolder), docs);
        EXPECT_EQ(c.entry->composition, c.composition);
        EXPECT_EQ(c.entry->compression, c.compression);
        EXPECT_EQ(c.entry->fileType, c.fileType);
        EXPECT_EQ(c.entry->xResolution, c.resolution);
        EXPECT_EQ(c.entry->yResolution, c.resolution);
        // Paper settings come from the default profile: Letter on this scanner.
        EXPECT_EQ(c.entry->paperDetectMode, 4);
        EXPECT_EQ(c.entry->paperCode, 1);
        EXPECT_FLOAT_EQ(c.entry->x2, 211.7f);
        EXPECT_FLOAT_EQ(c.entry->y2, 275.7f);
    }
}

TEST_F(DestinationsTest, MyDocumentsFallsBackWhenDocumentsCannotBeWritten) {
    std::filesystem::remove_all(m_env.documents());
    auto record = build();
    // With no documents folder and no programs installed, only My Documents remains, and it points
    // at the fallback folder.
    EXPECT_EQ(names(record->frontPanel), (Names{"0My Documents"}));
    EXPECT_EQ(fieldText(record->frontPanel[0].applicationPath), m_env.home() + "/PXImageFolder/");
}

TEST_F(DestinationsTest, SystemFolderIsSearchedAfterPath) {
    m_env.install("pxtest-office", m_context.systemDir);
    auto record = build();
    // The program is found in the system folder even though it is not installed in the usual bin
    // folder.
    EXPECT_EQ(names(record->available), (Names{"1Office"}));
    EXPECT_EQ(fieldText(record->available[0].applicationPath),
              m_context.systemDir + "/pxtest-office");

    // Still installed at the next start, so it stays.
    refreshDestinations(*record, m_caps, m_context);
    EXPECT_EQ(names(record->available), (Names{"1Office"}));
}

TEST_F(DestinationsTest, NoSettingsFileGivesNoDestinations) {
    installFive();
    m_context.settingsPath = m_env.root() + "/missing.ini";
    auto record = build();
    EXPECT_TRUE(names(record->frontPanel).empty());
    EXPECT_TRUE(names(record->available).empty());
    // With no settings file the scanner's panel list stays empty and composition falls back to 1.
    EXPECT_EQ(record->profiles[0].settings.destinations[0][0], 0);
    EXPECT_EQ(record->profiles[0].settings.composition, 1u);
}

TEST_F(DestinationsTest, RefreshDropsUninstalledDestinationsAndMovesTheRestUp) {
    installFive();
    auto record = build();
    // Snapshot of the list the scanner's panel shows, compared after all the refreshes below.
    char panelBefore[30][31];
    std::memcpy(panelBefore, record->profiles[0].settings.destinations, sizeof panelBefore);

    m_env.uninstall("pxtest-office");
    refreshDestinations(*record, m_caps, m_context);
    // Archive moves up from slot 1 to slot 0 and is renumbered, so the table keeps no gaps.
    EXPECT_EQ(names(record->available), (Names{"1Archive"}));
    expectNumbered(record->available);
    EXPECT_EQ(fieldText(record->available[0].applicationPath), m_env.bin() + "/pxtest-archive");

    m_env.uninstall("pxtest-pdf");
    refreshDestinations(*record, m_caps, m_context);
    EXPECT_EQ(names(record->frontPanel), (Names{"1Viewer", "0Editor", "0My Documents"}));
    expectNumbered(record->frontPanel);

    // The first front-panel slot is never removed.
    m_env.uninstall("pxtest-viewer");
    refreshDestinations(*record, m_caps, m_context);
    EXPECT_EQ(names(record->frontPanel), (Names{"1Viewer", "0Editor", "0My Documents"}));

    // The list the scanner shows changes only when the user edits it.
    EXPECT_EQ(
        std::memcmp(panelBefore, record->profiles[0].settings.destinations, sizeof panelBefore), 0);
}

TEST_F(DestinationsTest, RefreshAddsNewlyInstalledDestinationsOnce) {
    m_env.install("pxtest-viewer");
    m_env.install("pxtest-office");
    auto record = build();
    EXPECT_EQ(names(record->frontPanel), (Names{"1Viewer", "0My Documents"}));
    EXPECT_EQ(names(record->available), (Names{"1Office"}));

    // One of the first three lines joins the front panel, a later one the available list.
    m_env.install("pxtest-pdf");
    m_env.install("pxtest-missing");
    // Two refreshes stand for two starts; the second one must not add anything again.
    for (int start = 0; start < 2; ++start)
        refreshDestinations(*record, m_caps, m_context);
    // A new front-panel line is appended after My Documents rather than put back at its line
    // position, and pxtest-missing shows up under its display name "Missing Tool" in the available
    // list.
    EXPECT_EQ(names(record->frontPanel), (Names{"1Viewer", "0My Documents", "1PDF Reader"}));
    EXPECT_EQ(names(record->available), (Names{"1Office", "0Missing Tool"}));
    expectNumbered(record->frontPanel);
    expectNumbered(record->available);

    // An entry added at start-up has no paper settings.
    const DestinationEntry& added = record->frontPanel[2];
    // Composition 1 and compression 8 come from the entry's own settings, while all paper fields
    // stay zero.
    EXPECT_EQ(added.paperCode, 0);
    EXPECT_EQ(added.paperDetectMode, 0);
    EXPECT_FLOAT_EQ(added.x2, 0.0f);
    EXPECT_EQ(added.composition, 1);
    EXPECT_EQ(added.compression, 8);
}

TEST_F(DestinationsTest, FullTablesTakeNoMoreEntries) {
    installFive();
    auto record = build();
    // Fills every free available slot with a numbered user entry, leaving no room for a new one.
    for (int k = 0; k < kDestinationSlots; ++k) {
        if (record->available[k].name[0] == 0) {
            record->available[k].inUse = 1;
            record->available[k].position = k + 1;
            copyText(record->available[k].name, "1User " + std::to_string(k));
        }
    }
    PreferenceRecord before = *record;
    m_env.install("pxtest-missing");
    refreshDestinations(*record, m_caps, m_context);
    // The whole record is compared byte for byte, so even a partial write into a full table would
    // fail the test.
    EXPECT_EQ(std::memcmp(&before, record.get(), sizeof before), 0);
}

TEST_F(DestinationsTest, LongDisplayNamesAreNotAddedTwice) {
    std::string ini = m_env.root() + "/long.ini";
    // The display name is well over the 30 characters a destination name may hold.
    std::ofstream(ini) << "[FullName]\npxtest-viewer=A Very Long Destination Name Beyond Thirty\n";
    m_context.settingsPath = ini;
    m_env.install("pxtest-viewer");
    auto record = build();
    // Cut to 30 characters ("A Very Long Destination Name B") after the one-character prefix, 31
    // in all; the refresh must compare against this cut name, or it would add the program a second
    // time.
    ASSERT_EQ(names(record->frontPanel), (Names{"0A Very Long Destination Name B"}));
    refreshDestinations(*record, m_caps, m_context);
    EXPECT_EQ(names(record->frontPanel).size(), 1u);
}

TEST(ShippedSettingsFile, EveryDestinationHasItsTemplate) {
    // Checks the shipped file rather than the fixture, so a broken line in it fails the build's
    // tests.
    const std::string ini = std::string(PELLUX_SOURCE_DIR) + "/data/pellux.ini";
    auto lines = readDestinationLines(ini);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(platform::readProfileInt(ini, "PelluxOption", "DefaultAppCount", -1), 3);
    bool myDocuments = false;
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        // Names must fit the 30 characters a destination name holds, and executables are bare
        // names that get looked up in the program folders.
        EXPECT_LE(line.name.size(), 30u);
        EXPECT_EQ(line.executable.find('/'), std::string::npos);
        myDocuments = myDocuments || line.name == "My Documents";
        for (const char* key : {"AppType", "ImageComp", "Compression", "FileType"})
            EXPECT_NE(platform::readProfileString(ini, line.name, key, ""), "") << key;
        // The composition mask of every section must give a first composition, so no destination
        // ends up without one.
        EXPECT_NE(
            firstComposition(uint32_t(platform::readProfileInt(ini, line.name, "ImageComp", 0))),
            0u);
    }
    EXPECT_TRUE(myDocuments);
    // These two sections need an AppType as well, even though they are not destination lines.
    for (const char* section : {"UserApp", "UserFolder"})
        EXPECT_NE(platform::readProfileString(ini, section, "AppType", ""), "") << section;
}

TEST(DestinationLines, NamesEndAtTheNextEqualsAndLongLinesEndTheList) {
    TempEnv env;
    std::string ini = env.root() + "/lines.ini";
    // Only [FullName] is read: "two" keeps the text before its second '=', the 260-character line
    // ends the list so "four" is never read, and "five" lies in another section.
    std::ofstream(ini) << "[FullName]\none=First\ntwo=Second=ignored\n"
                       << "three=" << std::string(260, 'x') << "\nfour=Fourth\n"
                       << "[Other]\nfive=Fifth\n";
    auto lines = readDestinationLines(ini);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].executable, "one");
    EXPECT_EQ(lines[0].name, "First");
    EXPECT_EQ(lines[1].executable, "two");
    EXPECT_EQ(lines[1].name, "Second");
}

TEST_F(DestinationsTest, PreferenceForDestinationAppliesTheChosenEntry) {
    installFive();
    auto stored = build();
    stored->profiles[0].settings.brightness = 77;

    PreferenceRecord buffer{};
    // Differs from the stored "1PDF Reader" only in letter case, yet frontPanel[1] is expected to
    // be the matching entry.
    copyText(buffer.profiles[0].destination, "1pdf READER");
    applyPreferenceForDestination(stored.get(), buffer);
    const ClientPrefBlock& current = buffer.profiles[0].settings;
    const DestinationEntry& entry = stored->frontPanel[1];
    EXPECT_EQ(current.composition, uint32_t(entry.composition));
    EXPECT_EQ(current.compression, uint32_t(entry.compression));
    EXPECT_EQ(current.fileType, uint32_t(entry.fileType));
    // 300 is frontPanel[1]'s resolution from EntriesTakeTheirSettingsFromTheirSection; brightness
    // keeps the stored profile's 77, because the entry has no value of its own for it.
    EXPECT_EQ(current.xResolution, 300);
    EXPECT_EQ(current.yResolution, 300);
    EXPECT_EQ(current.paperDetectMode, 4u);
    EXPECT_FLOAT_EQ(current.x2, entry.x2);
    EXPECT_EQ(current.brightness, 77);
    // Nothing else of the stored record changes.
    PreferenceRecord expected = *stored;
    // The whole buffer, the destination name field included, must equal the stored record except
    // for the current profile's settings.
    expected.profiles[0].settings = current;
    EXPECT_EQ(std::memcmp(&expected, &buffer, sizeof buffer), 0);

    // A name the panel does not list: the stored record as it is.
    copyText(buffer.profiles[0].destination, "1Somewhere");
    applyPreferenceForDestination(stored.get(), buffer);
    // With no matching entry the buffer becomes an exact copy of the stored record.
    EXPECT_EQ(std::memcmp(stored.get(), &buffer, sizeof buffer), 0);
}

TEST_F(DestinationsTest, PreferenceWithoutDestinationClearsUnreservedSettings) {
    installFive();
    auto stored = build();
    // The reservation value of the stored profile decides whether an empty destination clears the
    // settings.
    for (uint32_t reservation : {0u, 1u}) {
        SCOPED_TRACE(reservation);
        stored->profiles[0].settings.reservation = reservation;
        PreferenceRecord buffer{};
        applyPreferenceForDestination(stored.get(), buffer);
        const ClientPrefBlock& current = buffer.profiles[0].settings;
        if (reservation == 0) {
            ClientPrefBlock cleared{};
            // Only the panel's destination list survives the clearing, and it equals the stored
            // list; every other settings byte must be zero.
            std::memcpy(cleared.destinations, current.destinations, sizeof cleared.destinations);
            EXPECT_EQ(std::memcmp(&cleared, &current, sizeof cleared), 0);
            EXPECT_EQ(std::memcmp(current.destinations, stored->profiles[0].settings.destinations,
                                  sizeof current.destinations),
                      0);
        } else {
            // With a reservation set, the buffer is the stored record unchanged.
            EXPECT_EQ(std::memcmp(stored.get(), &buffer, sizeof buffer), 0);
        }
    }
}

}  // namespace
}  // namespace pellux
