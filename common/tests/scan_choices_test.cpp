/*
 * Tests the scan choices that are derived from a scanner's DiscoveryRecord and a PreferenceRecord.
 * It covers the maximum area, the scan area list and its bilevel fixed-area rule, and choosing a
 * scan area. It also covers resolution lists with nearest-value selection, file types per
 * compression, the image-type choice and colour brightness. Last comes normaliseCurrent, which
 * moves each stored value the scanner no longer offers to a valid one. Each test starts from the
 * fixture's caps() and record() and changes only the fields under test, so the expectations rest
 * on those defaults.
 */
#include "common/scan_choices.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "common/tests/preference_fixture.h"

namespace pellux {
namespace {

TEST(ScanChoices, MaxAreaAddsFiveToWholeMillimetres) {
    DiscoveryRecord d = caps();
    d.maxWidth = 10200;  // 215.9 mm
    d.maxHeight = 13200;
    // Truncation to 215 and 5 more give 220; 13200 is 279.4 mm, so 279 + 5 = 284.
    EXPECT_EQ(maxArea(d).width, 220u);
    EXPECT_EQ(maxArea(d).height, 284u);
}

TEST(ScanChoices, ScanAreaLists) {
    using P = PaperCode;
    // Turns a list of paper codes into the int32 values that scanAreaList reports.
    auto codes = [](std::initializer_list<P> l) {
        std::vector<int32_t> v;
        for (P p : l)
            v.push_back(int32_t(p));
        return v;
    };
    struct Case {
        const char* what;
        uint32_t detect, exception, widthMm, heightMm;
        std::vector<int32_t> want;
        bool userDefine;
    };
    // Sizes are compared with the capability plus 5 mm and listed as Letter, Legal, Statement, A3,
    // A4, A5, B4, B5, with UserDefined last whenever fixed sizes are listed. At 216 x 356, Letter
    // (215 x 279) and Legal (215 x 355) fit while A3, B4 and Ledger do not. A width of 209 gives
    // 214, one short of Letter and Legal. At 302 x 425, Ledger's 431 mm height is too tall.
    const Case cases[] = {
        // 216 x 356 mm including the 5 mm: 211 x 351 from the scanner.
        {"216 x 356 mm", 4, 0, 211, 351,
         codes({P::Letter, P::Legal, P::Statement, P::A4, P::A5, P::B5, P::UserDefined}), true},
        {"A3 scanner takes every size but Ledger", 4, 0, 297, 420,
         codes({P::Letter, P::Legal, P::Statement, P::A3, P::A4, P::A5, P::B4, P::B5,
                P::UserDefined}),
         true},
        {"one millimetre short of Letter", 4, 0, 209, 351,
         codes({P::Statement, P::A4, P::A5, P::B5, P::UserDefined}), true},
        {"paper chosen at the scanner", 7, 0x08, 297, 420, codes({P::AtScanner}), false},
        {"auto and manual", 3, 0, 297, 420, codes({P::AtScanner, P::AutoDetect, P::Manual}), false},
        {"auto only", 1, 0, 297, 420, codes({P::AutoDetect}), false},
        {"manual and sizes", 6, 0, 150, 215,
         codes({P::Manual, P::Statement, P::A5, P::UserDefined}), true},
        {"no detect bits", 0, 0, 297, 420, {}, false},
    };
    // Bits 1 and 2 list AtScanner, AutoDetect and Manual; bit 1 alone lists only AutoDetect; bits
    // 2 and 4 put Manual before the sizes. No bits give an empty list, and the at-scanner
    // exception 0x08 leaves only AtScanner even with all three bits set. The combo stays enabled
    // in every case, even when the list is empty.
    for (const Case& c : cases) {
        DiscoveryRecord d = caps();
        d.paperDetectModes = c.detect;
        d.exceptionFlags = c.exception;
        // capFromMm rounds up so capabilityToMm returns exactly the millimetres given: 211 becomes
        // 9969, which truncates back to 211.
        d.maxWidth = capFromMm(c.widthMm);
        d.maxHeight = capFromMm(c.heightMm);
        // JPEG keeps the bilevel area rule out of these cases, so nothing is forced.
        const ScanAreaList list = scanAreaList(d, compression::kJpeg);
        EXPECT_EQ(list.codes, c.want) << c.what;
        EXPECT_EQ(list.userDefineEnabled, c.userDefine) << c.what;
        EXPECT_TRUE(list.comboEnabled) << c.what;
        EXPECT_FALSE(list.forcedCode) << c.what;
    }
}

TEST(ScanChoices, BilevelAreaRuleDisablesAndForcesTheFirstCode) {
    struct Case {
        uint32_t detect, compression;
        bool disabled;
        std::optional<int32_t> forced;
    };
    // With the bilevel area exception, the fixed-size bit and a bilevel compression, the combo is
    // disabled and the first listed code is forced. That code is Letter with bit 4 alone, or
    // AutoDetect once bit 1 puts the detect codes first. Uncompressed or JPEG scans, or a missing
    // fixed-size bit, leave the rule off.
    const Case cases[] = {
        {4, compression::kMMR, true, int32_t(PaperCode::Letter)},
        {4, compression::kMH, true, int32_t(PaperCode::Letter)},
        {4, compression::kNone, false, std::nullopt},
        {4, compression::kJpeg, false, std::nullopt},
        {5, compression::kMR, true, int32_t(PaperCode::AutoDetect)},
        {3, compression::kMMR, false, std::nullopt},  // the rule needs fixed sizes
    };
    for (const Case& c : cases) {
        DiscoveryRecord d = caps();
        d.exceptionFlags = page_exception::kBilevelAreaFixed;
        d.paperDetectModes = c.detect;
        const ScanAreaList list = scanAreaList(d, c.compression);
        EXPECT_EQ(!list.comboEnabled, c.disabled) << c.detect << "/" << c.compression;
        EXPECT_EQ(list.forcedCode, c.forced) << c.detect << "/" << c.compression;
        if (c.disabled) {
            // A disabled combo also turns off the user-defined area.
            EXPECT_FALSE(list.userDefineEnabled);
        }
    }
    // A first item that is a size other than Letter keeps the stored code.
    DiscoveryRecord small = caps();
    small.exceptionFlags = page_exception::kBilevelAreaFixed;
    small.maxWidth = capFromMm(150);
    small.maxHeight = capFromMm(215);
    // With 155 x 220 mm available, Letter no longer fits and Statement (139 x 215) heads the list.
    const ScanAreaList list = scanAreaList(small, compression::kMMR);
    EXPECT_EQ(list.codes.front(), int32_t(PaperCode::Statement));
    EXPECT_FALSE(list.forcedCode);
    EXPECT_FALSE(list.comboEnabled);
}

TEST(ScanChoices, ChoosingAScanArea) {
    auto r = record();
    chooseScanArea(*r, int32_t(PaperCode::Legal));
    const ClientPrefBlock& s = r->profiles[0].settings;
    EXPECT_EQ(r->profiles[0].paperCode, int32_t(PaperCode::Legal));
    EXPECT_EQ(s.paperDetectMode, detect_mode::kFixedSize);
    EXPECT_FLOAT_EQ(s.x1, 3.3f);
    EXPECT_FLOAT_EQ(s.y1, 3.3f);
    // Legal's 215 x 355 less the 3.3 mm margin gives 211.7 x 351.7.
    EXPECT_FLOAT_EQ(s.x2, 211.7f);
    EXPECT_FLOAT_EQ(s.y2, 351.7f);

    // UserDefined takes the record's maximum area, 212.7 x 352.7 in the fixture, and stays in
    // fixed-size mode.
    chooseScanArea(*r, int32_t(PaperCode::UserDefined));
    EXPECT_EQ(s.paperDetectMode, detect_mode::kFixedSize);
    EXPECT_FLOAT_EQ(s.x2, r->maxX2);
    EXPECT_FLOAT_EQ(s.y2, r->maxY2);

    const std::pair<PaperCode, uint32_t> detect[] = {
        {PaperCode::AtScanner, 0}, {PaperCode::AutoDetect, 1}, {PaperCode::Manual, 2}};
    // Each detect code sets its mode (0, 1, 2) and clears all four coordinates, so their sum is
    // exactly zero.
    for (auto [code, mode] : detect) {
        chooseScanArea(*r, int32_t(code));
        EXPECT_EQ(s.paperDetectMode, mode);
        EXPECT_EQ(s.x1 + s.y1 + s.x2 + s.y2, 0.0f);
    }
}

TEST(ScanChoices, ResolutionListNearestWithTiesToTheLower) {
    struct Case {
        uint32_t flags;
        uint16_t want;
        uint16_t chosen;
    };
    // 251 is nearer 300. Wants outside the offered range go to the nearest end. With only 300 and
    // 600 offered, 450 ties and goes to 300 while 451 goes to 600. A single offered value (2400)
    // is chosen whatever is wanted.
    const Case cases[] = {
        {0x7F, 200, 200},  {0x7F, 250, 200},  // 250 lies between 200 and 300: the lower
        {0x7F, 251, 300},  {0x7F, 9999, 600}, {0x7F, 0, 75},
        {0x1FF, 900, 600},  // 600 and 1200 are equally near
        {0x50, 450, 300},  {0x50, 451, 600},  {0x100, 75, 2400},
    };
    for (const Case& c : cases) {
        DiscoveryRecord d = caps();
        d.xResolutionFlags = d.yResolutionFlags = c.flags;
        // Grayscale uses the general x and y flags; the bw flags serve black and white and
        // halftone.
        const ItemList l = resolutionList(d, composition::kGray, compression::kNone, c.want);
        ASSERT_GE(l.selected, 0) << c.want;
        EXPECT_EQ(l.values[size_t(l.selected)], c.chosen) << c.flags << " " << c.want;
        EXPECT_TRUE(std::is_sorted(l.values.begin(), l.values.end()));
    }
}

TEST(ScanChoices, ResolutionFlagsByCompositionAndTheJpegRule) {
    DiscoveryRecord d = caps();
    d.xResolutionFlags = 0x1FF;
    d.yResolutionFlags = 0x0FF;  // x AND y: up to 1200
    d.bwXResolutionFlags = d.bwYResolutionFlags = 0x18;
    // Colour takes the dpi set in both the x and the y flags, 0x1FF & 0x0FF, which gives eight
    // values from 75 to 1200. Halftone takes the bw flags 0x18, which gives 200 and 300.
    EXPECT_EQ(resolutionList(d, composition::kColor, compression::kJpeg, 200).values.size(), 8u);
    EXPECT_EQ(resolutionList(d, composition::kHalftone, compression::kMMR, 200).values,
              (std::vector<uint32_t>{200, 300}));
    d.exceptionFlags = page_exception::kJpegAt200;
    // Under the 200 dpi JPEG exception, a colour JPEG scan lists only 200 and disables the list,
    // though 600 was wanted; uncompressed colour is not affected.
    ItemList fixed = resolutionList(d, composition::kColor, compression::kJpeg, 600);
    EXPECT_EQ(fixed.values, std::vector<uint32_t>{200});
    EXPECT_FALSE(fixed.enabled);
    EXPECT_TRUE(resolutionList(d, composition::kColor, compression::kNone, 600).enabled);
    d.xResolutionFlags = 0;
    // With no x flags the list is empty and selected is -1, so a caller must check it before
    // indexing values.
    ItemList none = resolutionList(d, composition::kGray, compression::kNone, 300);
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(none.selected, -1);
}

TEST(ScanChoices, FileTypesByCompression) {
    struct Case {
        uint32_t compression, bits, want;
        std::vector<uint32_t> list;
        uint32_t selected;
        bool enabled;
    };
    // The list holds the offered types the compression allows: three of the four bits when
    // uncompressed, two for a bilevel compression, and one for JPEG. JPEG's list is empty when its
    // type is not offered. A list of one value is disabled.
    const Case cases[] = {
        {compression::kNone, 0x0F, filetype::kPdf, {1, 2, 4}, 4, true},
        {compression::kNone, 0x0E, filetype::kBmp, {2, 4}, 2, true},
        {compression::kMMR, 0x0F, filetype::kBmp, {2, 4}, 2, true},
        {compression::kMH, 0x04, filetype::kTiff, {4}, 4, false},
        {compression::kJpeg, 0x0F, filetype::kTiff, {8}, 8, false},
        {compression::kJpeg, 0x06, filetype::kJpeg, {}, 0, false},
    };
    for (const Case& c : cases) {
        DiscoveryRecord d = caps(0x4B, 0x2A, c.bits);
        const ItemList l = fileTypeList(d, c.compression, c.want);
        EXPECT_EQ(l.values, c.list) << c.compression << "/" << c.bits;
        // An empty list has no usable selected index.
        if (!c.list.empty()) {
            EXPECT_EQ(l.values[size_t(l.selected)], c.selected);
        }
        EXPECT_EQ(l.enabled, c.enabled);
    }
}

TEST(ScanChoices, ImageTypeChoiceSetsCompressionAndFileType) {
    struct Case {
        const char* what;
        uint32_t compressions, fileTypes, exception, composition;
        uint32_t wantCompression, wantFileType;
    };
    // The expected compressions follow the order of chooseCompression. Black and white without a
    // bilevel scheme drops to no compression, and the file type moves to one that the new
    // compression allows.
    const Case cases[] = {
        {"colour keeps JPEG", 0x2A, 0x0F, 0, composition::kColor, 32, filetype::kJpeg},
        {"black and white: strongest bilevel, TIFF", 0x2E, 0x0F, 0, composition::kBlackWhite, 8,
         filetype::kTiff},
        {"black and white without bilevel schemes: bitmap", 0x20, 0x0F, 0, composition::kBlackWhite,
         1, filetype::kBmp},
        {"black and white, PDF only", 0x22, 0x0C, 0, composition::kBlackWhite, 2, filetype::kPdf},
        {"grayscale uncompressed by exception", 0x2A, 0x0F, 0x04, composition::kGray, 1,
         filetype::kBmp},
        {"grayscale JPEG", 0x2A, 0x0F, 0, composition::kGray, 32, filetype::kJpeg},
    };
    for (const Case& c : cases) {
        DiscoveryRecord d = caps(0x4B, c.compressions, c.fileTypes);
        d.exceptionFlags = c.exception;
        auto r = record();
        // Switching to colour and setting a JPEG file first makes every case start from a colour
        // JPEG profile.
        ClientPrefBlock& s = r->profiles[0].settings;
        chooseImageType(*r, d, composition::kColor);
        s.fileType = filetype::kJpeg;
        chooseImageType(*r, d, c.composition);
        EXPECT_EQ(s.composition, c.composition) << c.what;
        EXPECT_EQ(s.compression, c.wantCompression) << c.what;
        EXPECT_EQ(s.fileType, c.wantFileType) << c.what;
    }
}

TEST(ScanChoices, BrightnessIsFixedForColourUnlessAllowed) {
    DiscoveryRecord d = caps();
    // Colour pins brightness at 128 and disables the control; grayscale keeps the stored 40.
    EXPECT_EQ(brightnessState(d, composition::kColor, 40).value, 128);
    EXPECT_FALSE(brightnessState(d, composition::kColor, 40).enabled);
    EXPECT_EQ(brightnessState(d, composition::kGray, 40).value, 40);
    EXPECT_TRUE(brightnessState(d, composition::kGray, 40).enabled);
    // The colour-brightness exception lets colour keep the stored value.
    d.exceptionFlags = page_exception::kColorBrightness;
    EXPECT_EQ(brightnessState(d, composition::kColor, 40).value, 40);
    EXPECT_TRUE(brightnessState(d, composition::kColor, 40).enabled);
}

TEST(ScanChoices, NormalisingAStoredRecordTheScannerNoLongerAllows) {
    // The scanner offers gray and colour only, one compression bit and 200 and 300 dpi, against
    // the fixture's black and white MMR profile, here set to A3 at 1200 dpi.
    DiscoveryRecord d = caps(composition::kGray | composition::kColor, 0x20, 0x0E);
    d.xResolutionFlags = d.yResolutionFlags = 0x18;  // 200, 300
    auto r = record();
    ProfileBlock& cur = r->profiles[0];
    cur.paperCode = int32_t(PaperCode::A3);  // does not fit 216 x 356
    cur.settings.xResolution = cur.settings.yResolution = 1200;
    // It reports true because values change. Gray is the first offered composition and JPEG
    // follows for it. A3 falls back to the first listed size, Letter, whose area gives 215 - 3.3 =
    // 211.7. 1200 dpi goes to the nearest offered value, 300.
    EXPECT_TRUE(normaliseCurrent(*r, d));
    EXPECT_EQ(cur.settings.composition, composition::kGray);
    EXPECT_EQ(cur.settings.compression, compression::kJpeg);
    EXPECT_EQ(cur.settings.fileType, filetype::kJpeg);
    EXPECT_EQ(cur.paperCode, int32_t(PaperCode::Letter));
    EXPECT_FLOAT_EQ(cur.settings.x2, 211.7f);
    EXPECT_EQ(cur.settings.xResolution, 300);
    EXPECT_EQ(cur.settings.yResolution, 300);
    // A record within the scanner's capabilities stays as it is.
    EXPECT_FALSE(normaliseCurrent(*r, d));
    // So does one of a scanner that offers nothing to choose from.
    DiscoveryRecord nothing;
    std::memset(&nothing, 0, sizeof nothing);
    auto zero = std::make_unique<PreferenceRecord>();
    std::memset(zero.get(), 0, sizeof *zero);
    EXPECT_FALSE(normaliseCurrent(*zero, nothing));
    // Colour brings the brightness back to 128.
    cur.settings.brightness = 10;
    chooseImageType(*r, d, composition::kColor);
    EXPECT_EQ(cur.settings.brightness, 128);
}

// Each value of a stored record the scanner no longer offers becomes the nearest valid one;
// the rest of the record stays.
TEST(ScanChoices, NormalisingEachValueToTheNearestValidChoice) {
    using Caps = void (*)(DiscoveryRecord&);
    using Current = void (*)(ClientPrefBlock&, int32_t & paperCode);
    // Captureless lambdas convert to the two function-pointer types: one edits the default
    // scanner, the other the stored settings. The remaining fields are the values expected after
    // normalisation.
    struct Case {
        const char* what;
        Caps scanner;
        Current stored;
        uint32_t composition, compression;
        uint16_t dpi;
        uint32_t fileType;
        int32_t paperCode;
        uint32_t detect;
        uint8_t brightness;
    };
    constexpr auto kA4 = int32_t(PaperCode::A4);
    // A colour JPEG profile at brightness 10, shared by the two brightness cases.
    constexpr Current kColourAt10 = [](ClientPrefBlock& s, int32_t&) {
        s.composition = composition::kColor;
        s.compression = compression::kJpeg;
        s.fileType = filetype::kJpeg;
        s.brightness = 10;
    };
    // A value the scanner drops moves to the next valid one. With MMR gone, MH is the strongest
    // bilevel scheme left. With only 300 and 600 dpi, 200 goes to 300, which is 100 away rather
    // than 400. With a 280 mm capability plus 5, A4's 297 no longer fits, so the first listed
    // size, Letter, is taken.
    const Case cases[] = {
        {"composition gone", [](DiscoveryRecord& d) { d.compositions = 0x48; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kGray, compression::kJpeg, 200,
         filetype::kJpeg, kA4, detect_mode::kFixedSize, 128},
        {"compression gone", [](DiscoveryRecord& d) { d.compressions = 0x22; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMH, 200,
         filetype::kTiff, kA4, detect_mode::kFixedSize, 128},
        {"resolution gone",
         [](DiscoveryRecord& d) { d.bwXResolutionFlags = d.bwYResolutionFlags = 0x50; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 300,
         filetype::kTiff, kA4, detect_mode::kFixedSize, 128},
        {"resolution between two: the lower",
         [](DiscoveryRecord& d) { d.bwXResolutionFlags = d.bwYResolutionFlags = 0x18; },
         [](ClientPrefBlock& s, int32_t&) { s.xResolution = s.yResolution = 250; },
         composition::kBlackWhite, compression::kMMR, 200, filetype::kTiff, kA4,
         detect_mode::kFixedSize, 128},
        {"file type gone", [](DiscoveryRecord& d) { d.fileTypes = 0x0C; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 200,
         filetype::kPdf, kA4, detect_mode::kFixedSize, 128},
        {"paper no longer fits", [](DiscoveryRecord& d) { d.maxHeight = capFromMm(280); },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 200,
         filetype::kTiff, int32_t(PaperCode::Letter), detect_mode::kFixedSize, 128},
        {"paper chosen at the scanner (0x08)",
         [](DiscoveryRecord& d) { d.exceptionFlags = exception_flags::kPaperSizeAtScanner; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 200,
         filetype::kTiff, int32_t(PaperCode::AtScanner), detect_mode::kAtScanner, 128},
        {"only automatic detection", [](DiscoveryRecord& d) { d.paperDetectModes = 1; },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 200,
         filetype::kTiff, int32_t(PaperCode::AutoDetect), detect_mode::kAuto, 128},
        {"compressed black and white keeps the first area (0x01)",
         [](DiscoveryRecord& d) {
             // Auto detection puts AutoDetect first, and the bilevel area rule forces it for the
             // stored MMR scan, so the mode becomes kAuto.
             d.paperDetectModes = detect_mode::kAuto | detect_mode::kFixedSize;
             d.exceptionFlags = page_exception::kBilevelAreaFixed;
         },
         [](ClientPrefBlock&, int32_t&) {}, composition::kBlackWhite, compression::kMMR, 200,
         filetype::kTiff, int32_t(PaperCode::AutoDetect), detect_mode::kAuto, 128},
        {"JPEG only at 200 dpi (0x02)",
         [](DiscoveryRecord& d) { d.exceptionFlags = page_exception::kJpegAt200; },
         [](ClientPrefBlock& s, int32_t&) {
             s.composition = composition::kColor;
             s.compression = compression::kJpeg;
             s.fileType = filetype::kJpeg;
             // A 300 dpi colour JPEG under the 200 dpi exception is brought down to 200.
             s.xResolution = s.yResolution = 300;
         },
         composition::kColor, compression::kJpeg, 200, filetype::kJpeg, kA4,
         detect_mode::kFixedSize, 128},
        {"colour brightness fixed", [](DiscoveryRecord&) {}, kColourAt10, composition::kColor,
         compression::kJpeg, 200, filetype::kJpeg, kA4, detect_mode::kFixedSize, 128},
        {"colour brightness allowed (0x20)",
         [](DiscoveryRecord& d) { d.exceptionFlags = page_exception::kColorBrightness; },
         kColourAt10, composition::kColor, compression::kJpeg, 200, filetype::kJpeg, kA4,
         detect_mode::kFixedSize, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscoveryRecord d = caps();
        c.scanner(d);
        auto r = record();
        ProfileBlock& cur = r->profiles[0];
        // Gives the stored A4 its computed area, so a surviving paper code can be checked for an
        // unchanged x2.
        chooseScanArea(*r, cur.paperCode);  // the stored area of its paper code
        c.stored(cur.settings, cur.paperCode);
        const ProfileBlock before = cur;
        normaliseCurrent(*r, d);
        EXPECT_EQ(cur.settings.composition, c.composition);
        EXPECT_EQ(cur.settings.compression, c.compression);
        EXPECT_EQ(cur.settings.xResolution, c.dpi);
        EXPECT_EQ(cur.settings.yResolution, c.dpi);
        EXPECT_EQ(cur.settings.fileType, c.fileType);
        EXPECT_EQ(cur.paperCode, c.paperCode);
        EXPECT_EQ(cur.settings.paperDetectMode, c.detect);
        EXPECT_EQ(cur.settings.brightness, c.brightness);
        // Only a kept paper code keeps its area; a changed code brings a new one.
        if (c.paperCode == before.paperCode) {
            EXPECT_EQ(cur.settings.x2, before.settings.x2);
        }
        // What the scanner's panel lists and the name are no scan choice.
        EXPECT_EQ(std::memcmp(cur.settings.destinations, before.settings.destinations,
                              sizeof before.settings.destinations),
                  0);
        EXPECT_EQ(std::memcmp(cur.name, before.name, sizeof before.name), 0);
        // What is valid stays so.
        const ProfileBlock once = cur;
        // A second pass must report no change and leave the whole profile as it was, byte for
        // byte.
        EXPECT_FALSE(normaliseCurrent(*r, d));
        EXPECT_EQ(std::memcmp(&once, &cur, sizeof once), 0);
    }
}

}  // namespace
}  // namespace pellux
