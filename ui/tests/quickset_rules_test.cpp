/*
 * Exercises the quick-set rules as plain functions over a preference record, without widgets. It
 * covers the image type icon table, slot comparison and counting, the names offered and accepted
 * for new sets, saving, choosing and deleting sets, and the limits on the paper size dialog's
 * values. Each test starts from the shared fixture record, whose slot 1 holds the default set and
 * whose slot 0 matches it. Saving copies slot 0 into the next free slot after the default, and the
 * later tests rely on that order.
 */
#include "ui/quickset_rules.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "common/tests/preference_fixture.h"

namespace pellux {
namespace {

// Gives the icon index for a composition and resolution; a composition value the table does not
// know gives -1.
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
TEST(QuickSetRules, SlotEqualityIgnoresFirstValueNameAreaAndPanelData) {
    auto r = record();
    ProfileBlock a = r->profiles[0];
    ProfileBlock b = r->profiles[1];
    // The fixture's slots 0 and 1 compare equal, and they stay equal after changing the zero
    // field, the name, the area corner, the reservation field and the destination.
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
    // Each change is applied to its own copy of b, so every case tests one field on its own.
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
    // A single compared setting that differs is enough for slot 0 to match no slot.
    EXPECT_EQ(matchingSlot(*r), -1);
}

TEST(QuickSetRules, UntitledNames) {
    auto r = record();
    // The plain name is offered while it is free. Saved names are matched without regard to case,
    // so UNTITLED and untitled1 push the offer on to Untitled2.
    EXPECT_EQ(untitledName(*r, "Untitled"), "Untitled");
    r->profiles[0].settings.brightness = 1;
    ASSERT_EQ(saveQuickSet(*r, "UNTITLED").outcome, SaveOutcome::Saved);
    r->profiles[0].settings.brightness = 2;
    ASSERT_EQ(saveQuickSet(*r, "untitled1").outcome, SaveOutcome::Saved);
    EXPECT_EQ(untitledName(*r, "Untitled"), "Untitled2");
}

TEST(QuickSetRules, TypingRefusals) {
    // A name may have up to 30 characters, and a trailing blank is kept while a leading one is
    // refused. An empty field is accepted, but nothing is accepted while the settings equal a
    // saved set.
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
    // A name made only of blanks counts as empty, and default clashes with the Default set.
    EXPECT_EQ(saveQuickSet(*r, "   ").outcome, SaveOutcome::NameEmpty);
    EXPECT_EQ(saveQuickSet(*r, "default").outcome, SaveOutcome::NameTaken);
    // Trailing blanks are trimmed before storing; the first save lands in slot 2, which slot 0
    // then matches.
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
    // Ten saves, each at a distinct resolution, fill slots 2 to 11. With the default that makes
    // eleven used slots, and the next save is refused.
    for (int i = 0; i < 10; ++i) {
        r->profiles[0].settings.xResolution = uint16_t(300 + i);
        ASSERT_EQ(saveQuickSet(*r, "Set " + std::to_string(i + 1)).outcome, SaveOutcome::Saved);
    }
    EXPECT_EQ(usedSlots(*r), 11);
    r->profiles[0].settings.xResolution = 999;
    EXPECT_EQ(saveQuickSet(*r, "Eleventh").outcome, SaveOutcome::SlotsFull);

    chooseSlot(*r, 4);  // "Set 3"
    // Set 3 was saved at 300 + 2 = 302 dpi.
    EXPECT_EQ(r->profiles[0].settings.xResolution, 302);
    // Choosing keeps the panel's destination list of the current settings.
    EXPECT_STREQ(r->profiles[0].settings.destinations[0], "0My Documents");
    // Deleting slot 4 moves slots 5 to 11 up by one, empties slot 11 and brings slot 0 back to the
    // default set while keeping its destination list.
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
    // Typed digits are clamped to the range 10 to max. Empty or too-small input gives 10,
    // too-large or overflowing input gives max, and leading zeros still read as decimal.
    const Typed typed[] = {{"150", 150}, {"216", 216}, {"217", 216}, {"99999999999", 216},
                           {"", 10},     {"3", 10},    {"0010", 10}};
    for (const Typed& t : typed)
        EXPECT_EQ(clampTypedSize(t.digits, 216), t.value) << t.digits;
    // Steps clamp to the same range: 215 + 5 stops at 216, and 10 - 1 stays at 10.
    EXPECT_EQ(stepSize(10, -1, 216), 10u);
    EXPECT_EQ(stepSize(215, 5, 216), 216u);
    EXPECT_EQ(stepSize(100, 1, 216), 101u);
    EXPECT_EQ(stepSize(100, -10, 216), 90u);

    // The stored corners lie 3.3 mm beyond the given size (100 becomes 103.3, 150 becomes 153.3)
    // and the call returns true; applying the same size again returns false.
    EXPECT_TRUE(applyUserDefinedSize(*r, {100, 150}));
    EXPECT_FLOAT_EQ(r->maxX2, 103.3f);
    EXPECT_FLOAT_EQ(r->maxY2, 153.3f);
    EXPECT_FALSE(applyUserDefinedSize(*r, {100, 150}));
}

}  // namespace
}  // namespace pellux
