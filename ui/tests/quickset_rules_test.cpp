#include "ui/quickset_rules.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace pellux {
namespace {

// Millimetres as the 1/1200-inch capability that truncates back to exactly mm.
uint32_t capFromMm(uint32_t mm) {
    return (mm * 12000 + 253) / 254;
}

DiscoveryRecord caps(uint32_t compositions = 0x4B, uint32_t compressions = 0x2A,
                     uint32_t fileTypes = 0x0F) {
    DiscoveryRecord d;
    std::memset(&d, 0, sizeof d);
    d.compositions = compositions;
    d.compressions = compressions;
    d.fileTypes = fileTypes;
    d.xResolutionFlags = d.yResolutionFlags = 0x7F;
    d.bwXResolutionFlags = d.bwYResolutionFlags = 0x7F;
    d.maxWidth = capFromMm(216);
    d.maxHeight = capFromMm(356);
    d.paperDetectModes = detect_mode::kFixedSize;
    return d;
}

std::unique_ptr<PreferenceRecord> record() {
    auto r = std::make_unique<PreferenceRecord>();
    std::memset(r.get(), 0, sizeof *r);
    r->maxX1 = r->maxY1 = 3.3f;
    r->maxX2 = 212.7f;
    r->maxY2 = 352.7f;
    ProfileBlock& def = r->profiles[1];
    std::strcpy(def.name, "Default");
    def.paperCode = int32_t(PaperCode::A4);
    def.settings.composition = composition::kBlackWhite;
    def.settings.compression = compression::kMMR;
    def.settings.fileType = filetype::kTiff;
    def.settings.xResolution = def.settings.yResolution = 200;
    def.settings.brightness = 128;
    def.settings.paperDetectMode = detect_mode::kFixedSize;
    r->profiles[0] = def;
    // The panel's list lives only in the current settings, as a new record has it.
    std::strcpy(r->profiles[0].settings.destinations[0], "0My Documents");
    return r;
}

TEST(QuickSetRules, MaxAreaAddsFiveToWholeMillimetres) {
    DiscoveryRecord d = caps();
    d.maxWidth = 10200;  // 215.9 mm
    d.maxHeight = 13200;
    EXPECT_EQ(maxArea(d).width, 220u);
    EXPECT_EQ(maxArea(d).height, 284u);
}

TEST(QuickSetRules, ScanAreaLists) {
    using P = PaperCode;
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
    for (const Case& c : cases) {
        DiscoveryRecord d = caps();
        d.paperDetectModes = c.detect;
        d.exceptionFlags = c.exception;
        d.maxWidth = capFromMm(c.widthMm);
        d.maxHeight = capFromMm(c.heightMm);
        const ScanAreaList list = scanAreaList(d, compression::kJpeg);
        EXPECT_EQ(list.codes, c.want) << c.what;
        EXPECT_EQ(list.userDefineEnabled, c.userDefine) << c.what;
        EXPECT_TRUE(list.comboEnabled) << c.what;
        EXPECT_FALSE(list.forcedCode) << c.what;
    }
}

TEST(QuickSetRules, BilevelAreaRuleDisablesAndForcesTheFirstCode) {
    struct Case {
        uint32_t detect, compression;
        bool disabled;
        std::optional<int32_t> forced;
    };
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
            EXPECT_FALSE(list.userDefineEnabled);
        }
    }
    // A first item that is a size other than Letter keeps the stored code.
    DiscoveryRecord small = caps();
    small.exceptionFlags = page_exception::kBilevelAreaFixed;
    small.maxWidth = capFromMm(150);
    small.maxHeight = capFromMm(215);
    const ScanAreaList list = scanAreaList(small, compression::kMMR);
    EXPECT_EQ(list.codes.front(), int32_t(PaperCode::Statement));
    EXPECT_FALSE(list.forcedCode);
    EXPECT_FALSE(list.comboEnabled);
}

TEST(QuickSetRules, ChoosingAScanArea) {
    auto r = record();
    chooseScanArea(*r, int32_t(PaperCode::Legal));
    const ClientPrefBlock& s = r->profiles[0].settings;
    EXPECT_EQ(r->profiles[0].paperCode, int32_t(PaperCode::Legal));
    EXPECT_EQ(s.paperDetectMode, detect_mode::kFixedSize);
    EXPECT_FLOAT_EQ(s.x1, 3.3f);
    EXPECT_FLOAT_EQ(s.y1, 3.3f);
    EXPECT_FLOAT_EQ(s.x2, 211.7f);
    EXPECT_FLOAT_EQ(s.y2, 351.7f);

    chooseScanArea(*r, int32_t(PaperCode::UserDefined));
    EXPECT_EQ(s.paperDetectMode, detect_mode::kFixedSize);
    EXPECT_FLOAT_EQ(s.x2, r->maxX2);
    EXPECT_FLOAT_EQ(s.y2, r->maxY2);

    const std::pair<PaperCode, uint32_t> detect[] = {
        {PaperCode::AtScanner, 0}, {PaperCode::AutoDetect, 1}, {PaperCode::Manual, 2}};
    for (auto [code, mode] : detect) {
        chooseScanArea(*r, int32_t(code));
        EXPECT_EQ(s.paperDetectMode, mode);
        EXPECT_EQ(s.x1 + s.y1 + s.x2 + s.y2, 0.0f);
    }
}

TEST(QuickSetRules, ResolutionListNearestWithTiesToTheLower) {
    struct Case {
        uint32_t flags;
        uint16_t want;
        uint16_t chosen;
    };
    const Case cases[] = {
        {0x7F, 200, 200},  {0x7F, 250, 200},  // 250 lies between 200 and 300: the lower
        {0x7F, 251, 300},  {0x7F, 9999, 600}, {0x7F, 0, 75},
        {0x1FF, 900, 600},  // 600 and 1200 are equally near
        {0x50, 450, 300},  {0x50, 451, 600},  {0x100, 75, 2400},
    };
    for (const Case& c : cases) {
        DiscoveryRecord d = caps();
        d.xResolutionFlags = d.yResolutionFlags = c.flags;
        const ItemList l = resolutionList(d, composition::kGray, compression::kNone, c.want);
        ASSERT_GE(l.selected, 0) << c.want;
        EXPECT_EQ(l.values[size_t(l.selected)], c.chosen) << c.flags << " " << c.want;
        EXPECT_TRUE(std::is_sorted(l.values.begin(), l.values.end()));
    }
}

TEST(QuickSetRules, ResolutionFlagsByCompositionAndTheJpegRule) {
    DiscoveryRecord d = caps();
    d.xResolutionFlags = 0x1FF;
    d.yResolutionFlags = 0x0FF;  // x AND y: up to 1200
    d.bwXResolutionFlags = d.bwYResolutionFlags = 0x18;
    EXPECT_EQ(resolutionList(d, composition::kColor, compression::kJpeg, 200).values.size(), 8u);
    EXPECT_EQ(resolutionList(d, composition::kHalftone, compression::kMMR, 200).values,
              (std::vector<uint32_t>{200, 300}));
    d.exceptionFlags = page_exception::kJpegAt200;
    ItemList fixed = resolutionList(d, composition::kColor, compression::kJpeg, 600);
    EXPECT_EQ(fixed.values, std::vector<uint32_t>{200});
    EXPECT_FALSE(fixed.enabled);
    EXPECT_TRUE(resolutionList(d, composition::kColor, compression::kNone, 600).enabled);
    d.xResolutionFlags = 0;
    ItemList none = resolutionList(d, composition::kGray, compression::kNone, 300);
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(none.selected, -1);
}

TEST(QuickSetRules, FileTypesByCompression) {
    struct Case {
        uint32_t compression, bits, want;
        std::vector<uint32_t> list;
        uint32_t selected;
        bool enabled;
    };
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
        if (!c.list.empty()) {
            EXPECT_EQ(l.values[size_t(l.selected)], c.selected);
        }
        EXPECT_EQ(l.enabled, c.enabled);
    }
}

TEST(QuickSetRules, ImageTypeChoiceSetsCompressionAndFileType) {
    struct Case {
        const char* what;
        uint32_t compressions, fileTypes, exception, composition;
        uint32_t wantCompression, wantFileType;
    };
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
        ClientPrefBlock& s = r->profiles[0].settings;
        chooseImageType(*r, d, composition::kColor);
        s.fileType = filetype::kJpeg;
        chooseImageType(*r, d, c.composition);
        EXPECT_EQ(s.composition, c.composition) << c.what;
        EXPECT_EQ(s.compression, c.wantCompression) << c.what;
        EXPECT_EQ(s.fileType, c.wantFileType) << c.what;
    }
}

TEST(QuickSetRules, BrightnessIsFixedForColourUnlessAllowed) {
    DiscoveryRecord d = caps();
    EXPECT_EQ(brightnessState(d, composition::kColor, 40).value, 128);
    EXPECT_FALSE(brightnessState(d, composition::kColor, 40).enabled);
    EXPECT_EQ(brightnessState(d, composition::kGray, 40).value, 40);
    EXPECT_TRUE(brightnessState(d, composition::kGray, 40).enabled);
    d.exceptionFlags = page_exception::kColorBrightness;
    EXPECT_EQ(brightnessState(d, composition::kColor, 40).value, 40);
    EXPECT_TRUE(brightnessState(d, composition::kColor, 40).enabled);
}

TEST(QuickSetRules, ImageTypeIcons) {
    EXPECT_EQ(imageTypeIcon(composition::kBlackWhite, 200), 0);
    EXPECT_EQ(imageTypeIcon(composition::kBlackWhite, 300), 1);
    EXPECT_EQ(imageTypeIcon(composition::kHalftone, 599), 4);
    EXPECT_EQ(imageTypeIcon(composition::kGray, 600), 8);
    EXPECT_EQ(imageTypeIcon(composition::kColor, 2400), 11);
    EXPECT_EQ(imageTypeIcon(16, 300), -1);
}

// A stored record the scanner no longer allows is shown, and handed back, as the nearest
// valid choice.
TEST(QuickSetRules, NormalisingAStoredRecordTheScannerNoLongerAllows) {
    DiscoveryRecord d = caps(composition::kGray | composition::kColor, 0x20, 0x0E);
    d.xResolutionFlags = d.yResolutionFlags = 0x18;  // 200, 300
    auto r = record();
    ProfileBlock& cur = r->profiles[0];
    cur.paperCode = int32_t(PaperCode::A3);  // does not fit 216 x 356
    cur.settings.xResolution = cur.settings.yResolution = 1200;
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

TEST(QuickSetRules, SlotEqualityIgnoresFirstValueNameAreaAndPanelData) {
    auto r = record();
    ProfileBlock a = r->profiles[0];
    ProfileBlock b = r->profiles[1];
    EXPECT_TRUE(slotsEqual(a, b));
    b.zero = 7;
    std::strcpy(b.name, "Other");
    b.settings.x2 = 99;
    b.settings.reservation = 1;
    b.destination[3] = 'x';
    EXPECT_TRUE(slotsEqual(a, b));
    struct Change {
        const char* what;
        void (*apply)(ProfileBlock&);
    };
    const Change changes[] = {
        {"paper code", [](ProfileBlock& p) { p.paperCode = 2; }},
        {"resolution", [](ProfileBlock& p) { p.settings.yResolution = 300; }},
        {"brightness", [](ProfileBlock& p) { p.settings.brightness = 3; }},
        {"file type", [](ProfileBlock& p) { p.settings.fileType = 4; }},
        {"detect mode", [](ProfileBlock& p) { p.settings.paperDetectMode = 1; }},
        {"first settings value", [](ProfileBlock& p) { p.settings.notSent = 1; }},
    };
    for (const Change& c : changes) {
        ProfileBlock changed = b;
        c.apply(changed);
        EXPECT_FALSE(slotsEqual(a, changed)) << c.what;
    }
}

TEST(QuickSetRules, ANewRecordShowsTheDefaultSlot) {
    auto r = record();
    EXPECT_EQ(usedSlots(*r), 1);
    EXPECT_EQ(matchingSlot(*r), 1);
    r->profiles[0].settings.brightness = 100;
    EXPECT_EQ(matchingSlot(*r), -1);
}

TEST(QuickSetRules, UntitledNames) {
    auto r = record();
    EXPECT_EQ(untitledName(*r, "Untitled"), "Untitled");
    r->profiles[0].settings.brightness = 1;
    ASSERT_EQ(saveQuickSet(*r, "UNTITLED").outcome, SaveOutcome::Saved);
    r->profiles[0].settings.brightness = 2;
    ASSERT_EQ(saveQuickSet(*r, "untitled1").outcome, SaveOutcome::Saved);
    EXPECT_EQ(untitledName(*r, "Untitled"), "Untitled2");
}

TEST(QuickSetRules, TypingRefusals) {
    const std::string thirty(30, 'a');
    struct Case {
        std::string text;
        bool equal;
        bool accepted;
    };
    const Case cases[] = {
        {"Office", false, true}, {" Office", false, false},    {"Office ", false, true},
        {thirty, false, true},   {thirty + "b", false, false}, {"Office", true, false},
        {"", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typingAccepted(c.text, c.equal), c.accepted) << "'" << c.text << "'";
}

TEST(QuickSetRules, SaveOutcomes) {
    auto r = record();
    r->profiles[0].settings.brightness = 90;
    EXPECT_EQ(saveQuickSet(*r, "   ").outcome, SaveOutcome::NameEmpty);
    EXPECT_EQ(saveQuickSet(*r, "default").outcome, SaveOutcome::NameTaken);
    SaveResult saved = saveQuickSet(*r, "Office  ");
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved);
    EXPECT_EQ(saved.slot, 2);
    EXPECT_EQ(slotName(r->profiles[2]), "Office");
    EXPECT_EQ(matchingSlot(*r), 2);
    r->profiles[0].settings.brightness = 91;
    // A name that differs from a saved set only by letter case is refused.
    EXPECT_EQ(saveQuickSet(*r, "OFFICE").outcome, SaveOutcome::NameTaken);
    // A long name is stored in 31 bytes, zero-filled.
    ASSERT_EQ(saveQuickSet(*r, std::string(40, 'n')).outcome, SaveOutcome::Saved);
    EXPECT_EQ(slotName(r->profiles[3]), std::string(31, 'n'));
    EXPECT_EQ(r->profiles[3].name[31], 0);
}

TEST(QuickSetRules, TenSavedSetsRefuseSaveAndDeleteMovesTheLaterUp) {
    auto r = record();
    for (int i = 0; i < 10; ++i) {
        r->profiles[0].settings.xResolution = uint16_t(300 + i);
        ASSERT_EQ(saveQuickSet(*r, "Set " + std::to_string(i + 1)).outcome, SaveOutcome::Saved);
    }
    EXPECT_EQ(usedSlots(*r), 11);
    r->profiles[0].settings.xResolution = 999;
    EXPECT_EQ(saveQuickSet(*r, "Eleventh").outcome, SaveOutcome::SlotsFull);

    chooseSlot(*r, 4);  // "Set 3"
    EXPECT_EQ(r->profiles[0].settings.xResolution, 302);
    // Choosing keeps the panel's destination list of the current settings.
    EXPECT_STREQ(r->profiles[0].settings.destinations[0], "0My Documents");
    ASSERT_TRUE(deleteQuickSet(*r));
    EXPECT_EQ(usedSlots(*r), 10);
    EXPECT_EQ(slotName(r->profiles[3]), "Set 2");
    EXPECT_EQ(slotName(r->profiles[4]), "Set 4");
    EXPECT_EQ(slotName(r->profiles[10]), "Set 10");
    EXPECT_TRUE(slotEmpty(r->profiles[11]));
    EXPECT_EQ(matchingSlot(*r), 1);
    EXPECT_STREQ(r->profiles[0].settings.destinations[0], "0My Documents");
    // The default slot is never deleted.
    EXPECT_FALSE(deleteQuickSet(*r));
    EXPECT_EQ(usedSlots(*r), 10);
}

TEST(QuickSetRules, PaperSizeDialogValues) {
    auto r = record();
    EXPECT_EQ(userDefinedSize(*r).width, 209u);
    EXPECT_EQ(userDefinedSize(*r).height, 349u);
    struct Typed {
        const char* digits;
        uint32_t value;
    };
    const Typed typed[] = {{"150", 150}, {"216", 216}, {"217", 216}, {"99999999999", 216},
                           {"", 10},     {"3", 10},    {"0010", 10}};
    for (const Typed& t : typed)
        EXPECT_EQ(clampTypedSize(t.digits, 216), t.value) << t.digits;
    EXPECT_EQ(stepSize(10, -1, 216), 10u);
    EXPECT_EQ(stepSize(215, 5, 216), 216u);
    EXPECT_EQ(stepSize(100, 1, 216), 101u);
    EXPECT_EQ(stepSize(100, -10, 216), 90u);

    EXPECT_TRUE(applyUserDefinedSize(*r, {100, 150}));
    EXPECT_FLOAT_EQ(r->maxX2, 103.3f);
    EXPECT_FLOAT_EQ(r->maxY2, 153.3f);
    EXPECT_FALSE(applyUserDefinedSize(*r, {100, 150}));
}

}  // namespace
}  // namespace pellux
