/*
 * Checks the pure rules behind the device property sheet, with no widgets involved. These rules
 * are: the resolution and feature texts built from a discovery record, PIN and model formatting,
 * the keystroke filters for names and file names, the name clash check, folder fitting, and the
 * sheet's geometry. Each test feeds hand-built records into the rules and compares exact strings
 * or numbers. The CollectDevice fixture builds a stored device record and page values that mirror
 * it. It then checks how `collectDevice` merges the page values back into a copy of that record.
 */
#include "ui/property_sheet_rules.h"

#include <cstring>

#include <gtest/gtest.h>

#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

using testing::makeDevice;

// Builds a discovery record that is zero in every byte except the four resolution masks and the
// exception flags, so each case below depends only on those fields.
DiscoveryRecord caps(uint32_t x, uint32_t y, uint32_t bwx, uint32_t bwy, uint32_t exceptions = 0) {
    DiscoveryRecord d;
    std::memset(&d, 0, sizeof d);
    d.xResolutionFlags = x;
    d.yResolutionFlags = y;
    d.bwXResolutionFlags = bwx;
    d.bwYResolutionFlags = bwy;
    d.exceptionFlags = exceptions;
    return d;
}

// In these cases the dpi comes from the highest bit set in both the x and y masks of either colour
// or black and white, and the larger of the two wins. For example, masks 0x7F give bit 6, which is
// 600, and 0x3F gives bit 5, which is 400. In the 0x02 case colour is capped at 200, so the black
// and white 0x1F (300) wins.
TEST(MaxResolution, HighestBitOfColourAndBlackAndWhiteMasks) {
    const struct {
        DiscoveryRecord caps;
        int dpi;
        bool beyond;
    } cases[] = {
        {caps(0, 0, 0, 0), 75, false},                       // nothing offered: index 0
        {caps(0x7F, 0x7F, 0, 0), 600, false},                // colour up to 600
        {caps(0x7F, 0x3F, 0, 0), 400, false},                // both directions must offer it
        {caps(0x1F, 0x1F, 0xFF, 0xFF), 1200, false},         // black and white goes higher
        {caps(0x1FF, 0x1FF, 0x1F, 0x1F, 0x02), 300, false},  // 0x02: colour counts as 200
        {caps(0x1FF, 0x1FF, 0, 0, 0x02), 200, false},
        {caps(0x1FF, 0x1FF, 0, 0), 2400, false},
        {caps(0x200, 0x200, 0, 0), 2400, true},  // above the table: its highest entry
        {caps(0x80000000, 0x80000000, 0, 0), 2400, true},
    };
    // The streamed masks name the failing case, since the table has no case names.
    for (const auto& c : cases) {
        const MaxResolution r = maxResolution(c.caps);
        EXPECT_EQ(r.dpi, c.dpi) << c.caps.xResolutionFlags << " " << c.caps.exceptionFlags;
        EXPECT_EQ(r.beyondTable, c.beyond) << c.caps.xResolutionFlags;
    }
}

// Expects a resolution line first, then one line per composition bit in a fixed order. Every line
// starts with a space and ends in CRLF.
TEST(DescriptionText, ResolutionLineThenOneLinePerOfferedComposition) {
    const GeneralPageTexts t = GeneralPageTexts::load();
    DiscoveryRecord d = caps(0x7F, 0x7F, 0xFF, 0x7F);
    // Only two compositions are set here, so the black and white and halftone lines must be
    // absent.
    d.compositions = composition::kGray | composition::kColor;
    EXPECT_EQ(descriptionText(d, t),
              " Maximum Resolution: 600dpi\r\n"
              " Grayscale Scan Available\r\n"
              " Color Scan Available\r\n");
    // 0x4B sets every composition bit the function knows. The lines still come out in the
    // function's own order, not in bit order.
    d.compositions = 0x4B;  // all four, in their fixed order
    EXPECT_EQ(descriptionText(d, t),
              " Maximum Resolution: 600dpi\r\n"
              " Black and White Scan Available\r\n"
              " Halftone Scan Available\r\n"
              " Grayscale Scan Available\r\n"
              " Color Scan Available\r\n");
    // With no composition bits, only the resolution line remains, still ending in CRLF.
    d.compositions = 0;
    EXPECT_EQ(descriptionText(d, t), " Maximum Resolution: 600dpi\r\n");
}

// In these cases scanner type 0x02 gives an ADF only, while 0x04, 0x08 and 0x0C give both duplex
// and ADF. Detect values 1 and 7 give auto detect, but 6 does not.
TEST(FeatureLines, DuplexAdfAndPaperDetection) {
    const GeneralPageTexts t = GeneralPageTexts::load();
    const struct {
        uint32_t scannerType, detect;
        bool duplex, adf, autoDetect;
    } cases[] = {
        {0x00, 0, false, false, false}, {0x01, 0, false, false, false},
        {0x02, 0, false, true, false},  {0x04, 0, true, true, false},
        {0x08, 0, true, true, false},   {0x0C, 1, true, true, true},
        {0x00, 6, false, false, false}, {0x00, 7, false, false, true},
    };
    for (const auto& c : cases) {
        // Zeroed resolution masks keep the resolution rule out of these lines. Only the scanner
        // type and detect mode vary.
        DiscoveryRecord d = caps(0, 0, 0, 0);
        d.scannerType = c.scannerType;
        d.paperDetectModes = c.detect;
        // Lines come back indexed as duplex, ADF, auto detect.
        auto lines = featureLines(d, t);
        auto avail = [](bool a) { return std::string(a ? "Available" : "Not Available"); };
        EXPECT_EQ(lines[0], "Duplex Scan " + avail(c.duplex)) << c.scannerType;
        EXPECT_EQ(lines[1], "ADF " + avail(c.adf)) << c.scannerType;
        EXPECT_EQ(lines[2], "Auto Detect Paper " + avail(c.autoDetect)) << c.detect;
    }
}

// The model and firmware texts are joined by CRLF, with no CRLF after the firmware.
TEST(ModelText, ModelThenFirmwareLine) {
    // The helper's default model and firmware fields give the expected text.
    DeviceRecord d = makeDevice(0, "A", 1);
    EXPECT_EQ(modelText(d.discovery, GeneralPageTexts::load()),
              "KV-MF 4200\r\nFirmware Version: 2.03");
    // Fields that fill their whole width still end at the field.
    std::memset(d.discovery.modelName, 'M', sizeof d.discovery.modelName);
    // Both fields are filled to their full size with no terminator, so the reader must stop at the
    // field's width. The field widths are 41 and 21 bytes.
    std::memset(d.discovery.firmwareVersion, '9', sizeof d.discovery.firmwareVersion);
    EXPECT_EQ(modelText(d.discovery, GeneralPageTexts::load()),
              std::string(41, 'M') + "\r\nFirmware Version: " + std::string(21, '9'));
}

// A PIN of -1 means none is stored and shows as empty. Other values are zero padded to four
// digits.
TEST(PinText, FourDigitsOrEmpty) {
    const std::pair<int32_t, const char*> cases[] = {{-1, ""},     {0, "0000"},    {7, "0007"},
                                                     {42, "0042"}, {1234, "1234"}, {9999, "9999"}};
    for (const auto& [pin, text] : cases)
        EXPECT_EQ(pinText(pin), text) << pin;
}

// Every character in the refused set is rejected by both filters. A refused keystroke leaves the
// text as it was before.
TEST(EditFilters, RefusedCharactersAndLength) {
    const std::string before = "Front";
    // The loop covers each refused character once, appended to an accepted text.
    for (char c : std::string("|][\\?><=;:/,+*\"")) {
        const std::string typed = before + c;
        EXPECT_TRUE(filterDeviceName(before, typed).refused) << c;
        EXPECT_EQ(filterDeviceName(before, typed).text, before) << c;
        EXPECT_TRUE(filterFileName(before, typed).refused) << c;
    }
    // Spaces, hyphens, underscores, brackets, hashes, ampersands, quotes and non-ASCII letters all
    // pass.
    for (const std::string ok : {"Front desk", "A-1_(2).x", "Réception #3 & co", "'quoted'"}) {
        EXPECT_FALSE(filterDeviceName(before, ok).refused) << ok;
        EXPECT_FALSE(filterFileName(before, ok).refused) << ok;
    }
    // 64 bytes fit the field, 65 do not; a character of two bytes counts twice.
    EXPECT_FALSE(filterDeviceName(before, std::string(64, 'a')).refused);
    // The limit is counted in bytes, so 65 single-byte characters are refused.
    EXPECT_TRUE(filterDeviceName(before, std::string(65, 'a')).refused);
    // Each "é" takes two bytes in UTF-8, so 32 of them make exactly 64 bytes.
    std::string accents;
    for (int i = 0; i < 32; ++i)
        accents += "é";
    // 64 bytes made of two-byte characters still fit.
    EXPECT_FALSE(filterFileName(before, accents).refused);
    // One more byte makes 65 and is refused.
    EXPECT_TRUE(filterFileName(before, accents + "a").refused);
}

// The device name filter strips leading blanks but keeps trailing ones. The file name filter keeps
// leading blanks.
TEST(EditFilters, LeadingBlanksLeaveTheNameButStayInTheFileName) {
    EXPECT_EQ(filterDeviceName("", "  Desk").text, "Desk");
    // A name of blanks only becomes empty, not the previous text.
    EXPECT_EQ(filterDeviceName("x", "   ").text, "");
    EXPECT_EQ(filterDeviceName("", "Desk  ").text, "Desk  ");
    EXPECT_EQ(filterFileName("", "  Desk").text, "  Desk");
}

// Names clash without regard to case, except against the stored name of the device being edited.
TEST(NameTaken, WithoutRegardToCaseExceptTheDevicesOwnName) {
    // The third name starts with a non-ASCII letter so the case folding is tested beyond ASCII.
    const std::vector<DeviceRecord> devices = {
        makeDevice(0, "Front desk", 1), makeDevice(1, "Copy room", 2), makeDevice(2, "Ärchiv", 3)};
    // The stored field is the edited device's own current name, which is excluded from the check.
    const struct {
        const char* name;
        const char* stored;
        bool taken;
    } cases[] = {
        {"FRONT DESK", "Front desk", false},  // only the case of its own name changes
        {"front desk", "Front desk", false}, {"Copy room", "Front desk", true},
        {"COPY ROOM", "Front desk", true},  // another device's name in other case
        {"ärchiv", "Front desk", true},     // case of letters beyond ASCII too
        {"Lobby", "Front desk", false},      {"Copy room ", "Front desk", false},
    };
    // A trailing space makes a different name, so "Copy room " is free.
    for (const auto& c : cases)
        EXPECT_EQ(nameTaken(c.name, c.stored, devices), c.taken) << c.name;
}

// Backslashes in a scheme become forward slashes for display. A scheme without them is shown
// unchanged.
TEST(SchemeLabel, BackslashesShownAsSlashes) {
    EXPECT_EQ(schemeLabel("\\Filename\\Date+Time+Page.ext"), "/Filename/Date+Time+Page.ext");
    EXPECT_EQ(schemeLabel("Filename+Date+Time+Page.ext"), "Filename+Date+Time+Page.ext");
}

// A trailing slash is added only when one is missing, so "/" stays "/". A folder fits when it has
// at most 255 characters, leaving room for a terminator.
TEST(Folders, TrailingSlashFitAndMessage) {
    EXPECT_EQ(folderWithSlash("/home/u/scans"), "/home/u/scans/");
    EXPECT_EQ(folderWithSlash("/home/u/scans/"), "/home/u/scans/");
    EXPECT_EQ(folderWithSlash("/"), "/");
    // One slash plus 254 letters makes 255 characters, which fits.
    EXPECT_TRUE(folderFits("/" + std::string(254, 'a')));
    EXPECT_FALSE(folderFits("/" + std::string(255, 'a')));  // no room for the terminator
    // The message quotes the path as given and puts the advice on a second line.
    EXPECT_EQ(unusableFolderMessage("/ro/", AdvancedPageTexts::load()),
              "Cannot use the following path: \"/ro/\".\nPlease, choose another folder.");
}

// Builds a stored device and page values that match it field for field. With that as the baseline,
// a test changes only the fields it cares about.
class CollectDevice : public ::testing::Test {
protected:
    // The file prefix, folder, scheme, open-after-scan flag and constant18 word are set so every
    // value below has a stored counterpart.
    void SetUp() override {
        copy = makeDevice(0, "Front desk", 0x0A000001);
        std::strcpy(copy.filePrefix, "Desk");
        std::strcpy(copy.saveFolder, "/home/u/scans/");
        copy.namingScheme = 0;
        copy.openAfterScan = 1;
        copy.constant18 = 18;
        // The second device gives the name clash checks another device's name to hit.
        devices = {copy, makeDevice(1, "Copy room", 0x0A000002)};
        values.name = "Front desk";
        values.fileName = "Desk";
        values.savePath = "/home/u/scans/";
        values.scheme = 0;
        values.sendImmediately = true;
        // The page holds only the bits of the constant18 word that have a box, so masking with
        // kAlarmBits matches the stored 18.
        values.alarmFlags = 18 & kAlarmBits;
    }
    // The stored record that `collectDevice` merges the page values into.
    DeviceRecord copy{};
    std::vector<DeviceRecord> devices;
    // The values read from the pages, as the sheet would pass them.
    PageValues values;
};

// When the page values equal the stored ones, the result is unchanged and byte for byte the input
// record.
TEST_F(CollectDevice, UnchangedPagesGiveNoChange) {
    const CollectResult r = collectDevice(copy, values, devices);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(std::memcmp(&r.record, &copy, sizeof copy), 0);
}

// Each edited text field is written over its whole width, with zeros after the new text.
TEST_F(CollectDevice, EditedFieldsAreWrittenZeroFilled) {
    // Old longer texts must not shine through behind the new ones.
    std::strcpy(copy.name, "A much longer old name");
    std::strcpy(copy.filePrefix, "LongOldPrefix");
    values.name = "Lobby";
    values.fileName = "Scan";
    values.savePath = "/tmp/x/";
    values.scheme = 1;
    values.sendImmediately = false;
    // All six edited values differ from the stored ones, so the record must report a change.
    const CollectResult r = collectDevice(copy, values, devices);
    ASSERT_TRUE(r.changed);
    EXPECT_FALSE(r.nameKept);
    EXPECT_EQ(std::string(r.record.name), "Lobby");
    // Bytes 5 to 63 after "Lobby" must be zero, so the name field is 64 bytes.
    EXPECT_TRUE(std::all_of(r.record.name + 5, r.record.name + 64, [](char c) { return !c; }));
    EXPECT_EQ(std::string(r.record.filePrefix), "Scan");
    // The prefix field is 65 bytes, and bytes 4 to 64 after "Scan" must be zero.
    EXPECT_TRUE(
        std::all_of(r.record.filePrefix + 4, r.record.filePrefix + 65, [](char c) { return !c; }));
    EXPECT_EQ(std::string(r.record.saveFolder), "/tmp/x/");
    EXPECT_EQ(r.record.namingScheme, 1);
    EXPECT_EQ(r.record.openAfterScan, 0);
    // Everything else passes through.
    EXPECT_EQ(r.record.index, copy.index);
    EXPECT_EQ(r.record.discovery.address, copy.discovery.address);
    EXPECT_EQ(r.record.constant18, 18);
}

// A change of case in the device's own name is taken. Another device's name, in any case, is
// refused and the stored name kept. An empty name keeps the stored name without being reported as
// taken.
TEST_F(CollectDevice, NameRules) {
    const struct {
        const char* name;
        const char* expected;
        bool taken, kept;
    } cases[] = {
        {"FRONT DESK", "FRONT DESK", false, false},  // a change of case only is accepted
        {"copy ROOM", "Front desk", true, true},     // another device's name is refused
        {"", "Front desk", false, true},             // empty keeps the stored name
        {"Lobby", "Lobby", false, false},
    };
    // Each case starts from the fixture's record, since `collectDevice` does not change `copy`.
    for (const auto& c : cases) {
        values.name = c.name;
        const CollectResult r = collectDevice(copy, values, devices);
        EXPECT_EQ(std::string(r.record.name), c.expected) << c.name;
        EXPECT_EQ(r.nameTaken, c.taken) << c.name;
        EXPECT_EQ(r.nameKept, c.kept) << c.name;
    }
}

// Empty texts and a scheme of -1 (no radio chosen) keep the stored values. A checked box leaves a
// nonzero stored flag as it is, so nothing counts as changed.
TEST_F(CollectDevice, EmptyTextsAndUnknownValuesKeepWhatIsStored) {
    values.fileName.clear();
    values.savePath.clear();
    values.scheme = -1;
    // Scheme 7 matches neither radio, and with scheme -1 from the page it must not be overwritten.
    copy.namingScheme = 7;   // neither radio shows it; it stays
    copy.openAfterScan = 5;  // "on" stays as stored while the box stays checked
    const CollectResult r = collectDevice(copy, values, devices);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(std::string(r.record.filePrefix), "Desk");
    EXPECT_EQ(std::string(r.record.saveFolder), "/home/u/scans/");
}

// Only the bits under kAlarmBits come from the page. The other bits of the low byte and the upper
// bytes of the word stay as stored.
TEST_F(CollectDevice, AlarmByteAndTheRestOfItsWordPassThrough) {
    // The upper three bytes 0x123456 are there to show they pass through untouched.
    copy.constant18 = int32_t(0x12345600 | 0xE5);  // bits 5..7 have no box
    // The page shows exactly the stored box bits, so nothing changes.
    values.alarmFlags = 0xE5 & kAlarmBits;
    EXPECT_FALSE(collectDevice(copy, values, devices).changed);
    // Page bits 0x01 replace the box bits of 0xE5, giving 0xE0 kept plus 0x01, which is 0xE1.
    values.alarmFlags = 0x01;
    const CollectResult r = collectDevice(copy, values, devices);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(uint32_t(r.record.constant18), 0x123456E1u);
}

// A save path longer than the folder field is not stored at all, so the old folder stays. A file
// name too long for the prefix field is cut whole at a character boundary.
TEST_F(CollectDevice, FieldsThatDoNotFitAreNeverWrittenHalf) {
    // One slash, 300 letters and another slash are far over the 255 character limit.
    values.savePath = "/" + std::string(300, 'a') + "/";
    EXPECT_EQ(std::string(collectDevice(copy, values, devices).record.saveFolder),
              "/home/u/scans/");
    // A file name cut at the field's end does not end inside a character.
    values.savePath = "/home/u/scans/";
    // 63 bytes plus the two-byte "é" make 65, and cutting at 64 would split the "é".
    values.fileName = std::string(63, 'a') + "é";
    const CollectResult r = collectDevice(copy, values, devices);
    // The cut drops the whole "é" and keeps 63 bytes.
    EXPECT_EQ(std::string(r.record.filePrefix), std::string(63, 'a'));
}

// With the destination page, the sheet grows by 70 in width and height. The buttons move by the
// same 70 in x and y, for example 143 to 213 and 421 to 491.
TEST(SheetGeometry, LargerWithTheDestinationPage) {
    const SheetGeometry plain = sheetGeometry(false);
    EXPECT_EQ(plain.width, 432);
    EXPECT_EQ(plain.height, 480);
    EXPECT_EQ(plain.ok, (ControlRect{143, 421, 88, 24}));
    EXPECT_EQ(plain.cancel, (ControlRect{238, 421, 88, 24}));
    EXPECT_EQ(plain.apply, (ControlRect{332, 421, 88, 24}));
    const SheetGeometry large = sheetGeometry(true);
    // 432 plus 70 is 502, and 480 plus 70 is 550.
    EXPECT_EQ(large.width, 502);
    EXPECT_EQ(large.height, 550);
    EXPECT_EQ(large.ok, (ControlRect{213, 491, 88, 24}));
    EXPECT_EQ(large.apply, (ControlRect{402, 491, 88, 24}));
}

}  // namespace
}  // namespace pellux
