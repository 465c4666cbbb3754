/*
 * Checks the destination-page rules: how the available and front-panel rows are listed, which
 * buttons a selection enables, and how destinations are moved, reordered, added and removed. It
 * also covers how scan-property choices come from settings-file templates and scanner
 * capabilities, how add-dialog names are filtered, and how desktop entries are read. Each test
 * builds a fresh preference record with sample() or makePreference and fills entries with put() or
 * fill(). It then calls one rule function and compares the tables through names(), which also
 * checks 1-based numbering and that no gaps appear. Templates serves the TemplateReader from an
 * in-memory map and logs every section read.
 */
#include "ui/destination_page_rules.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "ui/desktop_applications.h"
#include "ui/tests/ui_test_support.h"

namespace pellux {
namespace {

using testing::makePreference;

// Settings-file sections as the tests want them; a missing section reads the missing value.
struct Templates {
    // Keyed by exact section name; std::map with std::string keys makes the lookup case-sensitive.
    std::map<std::string, DestinationTemplate> sections;
    // Appended in call order, so tests inspect back() to see the section and missing text used by
    // the most recent lookup.
    std::vector<std::pair<std::string, std::string>> reads;  // section, missing value
    // The returned function captures this, so the Templates object must stay alive and unmoved for
    // as long as the reader is called.
    TemplateReader reader() {
        return [this](const std::string& section, const char* missing) {
            reads.emplace_back(section, missing);
            auto it = sections.find(section);
            // An absent section comes back with all four fields set to the missing text, e.g.
            // asking for "Viewer" with "Defualt" yields four "Defualt" strings.
            return it != sections.end() ? it->second
                                        : DestinationTemplate{missing, missing, missing, missing};
        };
    }
};

// Two generic sections, UserApp and UserFolder, plus two named ones; the second field is the
// ImageComp value that later tests read through imageComp.
Templates shippedLike() {
    Templates t;
    t.sections["UserApp"] = {"App", "75", "42", "15"};
    t.sections["UserFolder"] = {"Folder", "75", "42", "15"};
    t.sections["Image Viewer"] = {"App", "64", "32", "8"};
    t.sections["My Documents"] = {"Folder", "75", "42", "15"};
    return t;
}

DiscoveryRecord scanner() {
    DiscoveryRecord d;
    // Zeroing first leaves every capability not set below, exceptionFlags included, at zero; the
    // exception tests set that field themselves.
    std::memset(&d, 0, sizeof d);
    d.xResolutionFlags = d.yResolutionFlags = 0x7F;  // 75 .. 600
    // The black-and-white masks are narrower than the colour ones, and the list test expects them
    // to stop at 300.
    d.bwXResolutionFlags = d.bwYResolutionFlags = 0x1F;
    d.compositions = 0x49;
    d.compressions = 0x2A;
    d.fileTypes = 0x0E;
    d.paperDetectModes = 4;
    d.maxWidth = 10200;   // 215 mm + 5
    d.maxHeight = 16800;  // 355 mm + 5
    return d;
}

// Builds one slot: position is slot+1, matching the 1-based numbering names() checks, and the
// first name byte is the kind character ('0' for folders, '1' for applications, as addUserFolder
// and addApplication also store them).
void put(DestinationEntry& e, int slot, char type, const char* name, const char* path,
         int32_t inUse = 1) {
    // Clearing the whole entry first means fields the tests do not set read as zero, and it
    // supplies the terminators for the bounded copies below.
    std::memset(&e, 0, sizeof e);
    // Defaults to 1; tests pass 0 for the entries they treat as user-added, such as "Mine" and the
    // "Scans" folder.
    e.inUse = inUse;
    e.position = slot + 1;
    e.name[0] = type;
    // Copies at most sizeof-2 bytes after the kind byte, so the last byte stays zero from the
    // memset even when a long name is cut short.
    std::strncpy(e.name + 1, name, sizeof e.name - 2);
    std::strncpy(e.applicationPath, path, sizeof e.applicationPath - 1);
}

// Returns display names in slot order while asserting two table rules: each listed slot k holds
// position k+1, and every slot after the first empty one is empty too.
std::vector<std::string> names(const DestinationEntry (&table)[kDestinationSlots]) {
    std::vector<std::string> out;
    for (int k = 0; k < kDestinationSlots && !isEmptyDestination(table[k]); ++k) {
        EXPECT_EQ(table[k].position, k + 1) << "slot " << k;
        // destinationDisplayName drops the kind byte, so "0My Documents" compares as "My
        // Documents".
        out.push_back(destinationDisplayName(table[k].name));
    }
    // Starts where the first loop stopped; a used entry found after an empty one fails here as a
    // gap.
    for (int k = int(out.size()); k < kDestinationSlots; ++k)
        EXPECT_TRUE(isEmptyDestination(table[k])) << "gap before slot " << k;
    return out;
}

using Names = std::vector<std::string>;

// Front panel: My Documents, Viewer, Editor; available: Gimp, Mine (user-added), Draw.
std::unique_ptr<PreferenceRecord> sample() {
    auto r = makePreference(0);
    put(r->frontPanel[0], 0, '0', "My Documents", "/home/u/Documents/");
    put(r->frontPanel[1], 1, '1', "Viewer", "/usr/bin/eog");
    put(r->frontPanel[2], 2, '1', "Editor", "/usr/bin/gedit");
    put(r->available[0], 0, '1', "Gimp", "/usr/bin/gimp");
    put(r->available[1], 1, '1', "Mine", "/opt/mine", 0);
    put(r->available[2], 2, '1', "Draw", "/usr/bin/draw");
    return r;
}

// Overwrites the first count slots, including any entries sample() put there, with "Entry0",
// "Entry1" and so on; filling 29 slots leaves exactly one free in a 30-slot list.
void fill(DestinationEntry (&table)[kDestinationSlots], int count, char type = '1') {
    for (int k = 0; k < count; ++k)
        put(table[k], k, type, ("Entry" + std::to_string(k)).c_str(), "/usr/bin/true");
}

TEST(DestinationLists, RowsShowExistingApplicationsAndEveryFrontPanelFolder) {
    auto r = sample();
    // Both entries point under /nowhere, which the exists check below reports as missing.
    put(r->frontPanel[3], 3, '0', "Gone folder", "/nowhere/", 0);
    put(r->frontPanel[4], 4, '1', "Gone app", "/nowhere/app");
    // Removes "Draw" from the available rows even though its entry is otherwise in use.
    r->available[2].position = 0;  // a slot without a number is not listed
    // rfind with position 0 matches only at the start, so this is a prefix test: any path
    // beginning "/nowhere" counts as missing.
    auto exists = [](const std::string& p) { return p.rfind("/nowhere", 0) != 0; };

    // Expected: the Add User Folder row (slot -1) first, then Gimp and Mine; Draw drops out for
    // having no number.
    auto available = availableRows(*r, exists);
    ASSERT_EQ(available.size(), 3u);
    EXPECT_EQ(available[0].slot, -1);  // Add User Folder comes first
    EXPECT_TRUE(available[0].folder);
    EXPECT_EQ(available[1].name, "Gimp");
    EXPECT_EQ(available[2].name, "Mine");

    // The missing application "Gone app" is dropped, but the missing folder still shows as row 3,
    // so front-panel folders are listed whether or not they exist.
    auto front = frontPanelRows(*r, exists);
    ASSERT_EQ(front.size(), 4u);
    EXPECT_EQ(front[3].name, "Gone folder");
    EXPECT_TRUE(front[3].folder);
    EXPECT_EQ(front[3].slot, 3);
}

TEST(DestinationLists, ButtonsFollowTheSelection) {
    auto r = sample();
    put(r->frontPanel[3], 3, '0', "Scans", "/tmp/scans/", 0);
    using L = DestinationList;
    // Each row gives a selection and the expected toFront, back, up, down, remove and reset flags;
    // the last flag drives both the default and scan-properties buttons.
    const struct {
        Selection selection;
        bool toFront, back, up, down, remove, reset;
    } cases[] = {
        {{L::Available, {}, false}, false, false, false, false, false, false},
        {{L::Available, {}, true}, true, false, false, false, false, false},
        {{L::Available, {0}, false}, true, false, false, false, false, true},
        {{L::Available, {1}, false}, true, false, false, false, true, true},  // user-added
        {{L::Available, {0, 1}, false}, true, false, false, false, false, false},
        {{L::FrontPanel, {0}, false}, false, false, false, true, false, true},  // My Documents
        {{L::FrontPanel, {1}, false}, false, true, true, true, false, true},
        {{L::FrontPanel, {3}, false}, false, true, true, false, false, true},  // the last
        {{L::FrontPanel, {1, 2}, false}, false, true, false, false, false, false},
        {{L::FrontPanel, {0, 2}, false}, false, false, false, false, false, false},
        {{L::FrontPanel, {7}, false}, false, false, false, false, false, false},  // empty slot
    };
    // Reading the table: reset is on only for a single used pick, and remove only for the
    // user-added "Mine". Up is off for the top slot and down for slot 3, the last used one. Back
    // is off whenever My Documents is among the picks.
    for (const auto& c : cases) {
        // Labels each failure with the list, the pick count and the first pick, since the table
        // rows carry no names.
        SCOPED_TRACE(::testing::Message()
                     << int(c.selection.list) << " picked " << c.selection.picked.size()
                     << " first " << (c.selection.picked.empty() ? -1 : c.selection.picked[0]));
        ButtonStates b = buttonStates(*r, c.selection);
        EXPECT_EQ(b.toFrontPanel, c.toFront);
        EXPECT_EQ(b.back, c.back);
        EXPECT_EQ(b.up, c.up);
        EXPECT_EQ(b.down, c.down);
        EXPECT_EQ(b.removeApplication, c.remove);
        EXPECT_EQ(b.defaultButton, c.reset);
        EXPECT_EQ(b.scanProperties, c.reset);
    }
}

TEST(DestinationMoves, ToTheFrontPanelAppendsInSlotOrderAndRenumbers) {
    auto r = sample();
    // The picks are given as {2, 0}, yet Gimp lands before Draw: moves append in slot order, and
    // the available list closes up behind them.
    EXPECT_EQ(moveToFrontPanel(*r, {2, 0}), MoveOutcome::Done);
    EXPECT_EQ(names(r->frontPanel), (Names{"My Documents", "Viewer", "Editor", "Gimp", "Draw"}));
    EXPECT_EQ(names(r->available), (Names{"Mine"}));
    // Slot 5 is empty, so nothing moves and Nothing is returned.
    EXPECT_EQ(moveToFrontPanel(*r, {5}), MoveOutcome::Nothing);
}

TEST(DestinationMoves, BackSendsApplicationsHomeDeletesUserFoldersKeepsMyDocuments) {
    auto r = sample();
    put(r->frontPanel[3], 3, '0', "Scans", "/tmp/scans/", 0);
    // Picks slots 3, 0 and 1: the user folder "Scans" is deleted outright, My Documents stays, and
    // Viewer is appended to the end of the available list.
    EXPECT_EQ(moveBack(*r, {3, 0, 1}), MoveOutcome::Done);
    EXPECT_EQ(names(r->frontPanel), (Names{"My Documents", "Editor"}));
    EXPECT_EQ(names(r->available), (Names{"Gimp", "Mine", "Draw", "Viewer"}));
    // A selection holding only My Documents changes nothing.
    EXPECT_EQ(moveBack(*r, {0}), MoveOutcome::Nothing);
}

TEST(DestinationMoves, MyDocumentsStaysWhateverItsKind) {
    auto r = sample();
    // Lower case, application kind and inUse 0 still count as My Documents, so the name is matched
    // without regard to case or kind.
    put(r->frontPanel[0], 0, '1', "my documents", "/usr/bin/true", 0);
    EXPECT_TRUE(staysOnFrontPanel(r->frontPanel[0]));
    EXPECT_EQ(moveBack(*r, {0}), MoveOutcome::Nothing);
    EXPECT_EQ(names(r->frontPanel).size(), 3u);
}

TEST(DestinationMoves, UpAndDownSwapNeighboursAndTheirNumbers) {
    auto r = sample();
    // moveDown and moveUp return the entry's new index and swap the position numbers too, which
    // names() confirms; -1 means the move was refused.
    EXPECT_EQ(moveDown(*r, 1), 2);
    EXPECT_EQ(names(r->frontPanel), (Names{"My Documents", "Editor", "Viewer"}));
    EXPECT_EQ(moveUp(*r, 1), 0);
    EXPECT_EQ(names(r->frontPanel), (Names{"Editor", "My Documents", "Viewer"}));
    // Refused at the top edge (0), at the last used slot (2), and at slot 29, which is empty.
    EXPECT_EQ(moveUp(*r, 0), -1);
    EXPECT_EQ(moveDown(*r, 2), -1);
    EXPECT_EQ(moveDown(*r, 29), -1);
}

TEST(DestinationMoves, FullListsRefuseTheWholeMove) {
    auto r = sample();
    fill(r->frontPanel, 29);
    // With 29 slots used only one more fits, so a two-entry move is refused as a whole and the
    // available list keeps all three entries.
    EXPECT_EQ(moveToFrontPanel(*r, {0, 1}), MoveOutcome::ListFull);
    EXPECT_EQ(names(r->available).size(), 3u);
    EXPECT_EQ(moveToFrontPanel(*r, {0}), MoveOutcome::Done);
    EXPECT_EQ(names(r->frontPanel).size(), 30u);

    auto s = sample();
    // A full available list refuses sending Viewer back, and the front panel keeps its three
    // entries.
    fill(s->available, 30);
    EXPECT_EQ(moveBack(*s, {1}), MoveOutcome::ListFull);
    EXPECT_EQ(names(s->frontPanel).size(), 3u);
}

TEST(DestinationMoves, RemoveDeletesOnlyUserAddedApplications) {
    auto r = sample();
    // Of the three picks only the user-added "Mine" (inUse 0) is removed; a later pick of Gimp
    // alone reports Nothing.
    EXPECT_EQ(removeApplications(*r, {0, 1, 2}), MoveOutcome::Done);
    EXPECT_EQ(names(r->available), (Names{"Gimp", "Draw"}));
    EXPECT_EQ(removeApplications(*r, {0}), MoveOutcome::Nothing);
}

TEST(DestinationAdding, ApplicationTakesItsTemplateAndTheDefaultProfilesPaper) {
    auto r = sample();
    // profiles[1] is the profile whose paper settings the new entry is expected to copy.
    r->profiles[1].paperCode = paper::kLetter;
    r->profiles[1].settings.paperDetectMode = 4;
    r->profiles[1].settings.x2 = 211.7f;
    Templates t = shippedLike();
    // The third field is the save folder; the new application goes to the first free available
    // slot, 3, numbered 4.
    AddResult a = addApplication(*r, {"Scan Tool", "/opt/scantool", "/home/u/Documents/"},
                                 scanner(), t.reader());
    ASSERT_EQ(a.outcome, MoveOutcome::Done);
    ASSERT_EQ(a.slot, 3);
    const DestinationEntry& e = r->available[3];
    EXPECT_EQ(e.inUse, 0);
    EXPECT_EQ(e.position, 4);
    EXPECT_STREQ(e.name, "1Scan Tool");
    EXPECT_STREQ(e.applicationPath, "/opt/scantool");
    EXPECT_STREQ(e.saveFolder, "/home/u/Documents/");
    // Composition and compression come from the UserApp template, since no section is named "Scan
    // Tool".
    EXPECT_EQ(e.composition, 1);  // first of ImageComp 75
    EXPECT_EQ(e.compression, 8);  // strongest of Compression 42
    EXPECT_EQ(e.fileType, 2);     // the scanner offers TIFF
    EXPECT_EQ(e.xResolution, 200);
    EXPECT_EQ(e.yResolution, 200);
    EXPECT_EQ(e.paperCode, paper::kLetter);
    EXPECT_EQ(e.paperDetectMode, 4);
    EXPECT_FLOAT_EQ(e.x2, 211.7f);
    // The last template read is UserApp with "Default" as the missing text.
    EXPECT_EQ(t.reads.back(), (std::pair<std::string, std::string>{"UserApp", "Default"}));
}

TEST(DestinationAdding, NamesAreUniqueWithoutCaseAcrossBothListsAndListsHaveRoom) {
    Templates t = shippedLike();
    // Each case gives a proposed name, how many available slots to overwrite with fill(), and the
    // expected outcome.
    const struct {
        const char* name;
        int availableFill;
        MoveOutcome app;
    } cases[] = {
        {"VIEWER", 0, MoveOutcome::NameTaken},  // on the front panel
        {"gimp", 0, MoveOutcome::NameTaken},    // in the available list
        {"Gimp2", 0, MoveOutcome::Done},       {"New", 30, MoveOutcome::ListFull},
        {"New", 29, MoveOutcome::Done},
    };
    // A fresh record per case, so earlier additions cannot collide with later names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = sample();
        // Filling 30 slots leaves no room; 29 leaves one, and "New" clashes with no remaining
        // entry.
        if (c.availableFill)
            fill(r->available, c.availableFill);
        EXPECT_EQ(addApplication(*r, {c.name, "/opt/x", "/d/"}, scanner(), t.reader()).outcome,
                  c.app);
    }
    // Only the first 30 characters of a name count, as only they are stored.
    auto r = sample();
    const std::string longName(30, 'a');
    ASSERT_EQ(addApplication(*r, {longName, "/x", "/d/"}, scanner(), t.reader()).outcome,
              MoveOutcome::Done);
    // The 31-character name is cut to the same 30 characters already stored, so it counts as a
    // duplicate.
    EXPECT_EQ(addApplication(*r, {longName + "b", "/x", "/d/"}, scanner(), t.reader()).outcome,
              MoveOutcome::NameTaken);
}

TEST(DestinationAdding, UserFolderGoesStraightToTheFrontPanel) {
    Templates t = shippedLike();
    auto r = sample();
    // A user folder skips the available list and takes the first free front-panel slot, 3.
    AddResult a = addUserFolder(*r, {"Invoices", "/srv/invoices/", "/home/u/Documents/"}, scanner(),
                                t.reader());
    ASSERT_EQ(a.outcome, MoveOutcome::Done);
    EXPECT_EQ(a.slot, 3);
    EXPECT_EQ(names(r->available), (Names{"Gimp", "Mine", "Draw"}));
    const DestinationEntry& e = r->frontPanel[3];
    EXPECT_STREQ(e.name, "0Invoices");
    EXPECT_EQ(e.inUse, 0);
    EXPECT_STREQ(e.applicationPath, "/srv/invoices/");
    // The save folder is the folder's own location, not the third argument.
    EXPECT_STREQ(e.saveFolder, "/srv/invoices/");

    // A full front panel refuses before anything is added.
    auto full = sample();
    // Kind '0' fills all 30 slots with folders, so the add must fail before any template is
    // applied.
    fill(full->frontPanel, 30, '0');
    EXPECT_EQ(addUserFolder(*full, {"X", "/x/", "/d/"}, scanner(), t.reader()).outcome,
              MoveOutcome::ListFull);
    EXPECT_EQ(names(full->available).size(), 3u);
}

TEST(ScanProperties, ResolutionNearestWithTiesToTheHigher) {
    // Each case lists a requested dpi, the expected result when a tie goes to the higher value,
    // and the expected result when it goes to the lower one.
    const std::vector<uint16_t> offered = {75, 100, 150, 200, 300, 600};
    const struct {
        int dpi;
        int higher, lower;
    } cases[] = {{250, 300, 200}, {200, 200, 200}, {450, 600, 300},
                 {0, 75, 75},     {125, 150, 100}, {9999, 600, 600}};
    for (const auto& c : cases) {
        EXPECT_EQ(nearestResolution(offered, c.dpi, Tie::Higher), c.higher) << c.dpi;
        EXPECT_EQ(nearestResolution(offered, c.dpi, Tie::Lower), c.lower) << c.dpi;
    }
    // An empty offer list yields -1.
    EXPECT_EQ(nearestResolution({}, 200, Tie::Higher), -1);
}

TEST(ScanProperties, ListsFollowTheTemplateTheScannerAndTheCompression) {
    DiscoveryRecord caps = scanner();
    // The colour list includes 400, while the black-and-white list ends at 300.
    EXPECT_EQ(resolutionList(composition::kColor, caps),
              (std::vector<uint16_t>{75, 100, 150, 200, 300, 400, 600}));
    EXPECT_EQ(resolutionList(composition::kBlackWhite, caps),
              (std::vector<uint16_t>{75, 100, 150, 200, 300}));
    const struct {
        uint32_t compression, mask;
        std::vector<uint32_t> types;
    } files[] = {
        {1, 15, {1, 2, 4}},  {1, 6, {2, 4}}, {8, 15, {2, 4}}, {2, 1, {}},
        {32, 15, {8, 2, 4}}, {32, 8, {8}},   {16, 15, {}},
    };
    for (const auto& f : files)
        EXPECT_EQ(fileTypeList(f.compression, f.mask), f.types) << f.compression << "/" << f.mask;

    DestinationEntry app{}, folder{};
    put(app, 0, '1', "Image Viewer", "/usr/bin/eog");
    put(folder, 0, '0', "My Documents", "/d/");
    DestinationTemplate t{"App", "72", "32", "8"};
    // The same template yields {8, 64} for an application and {1, 8, 64} for a folder against this
    // scanner.
    EXPECT_EQ(colorList(app, t, caps), (std::vector<uint32_t>{8, 64}));
    EXPECT_EQ(colorList(folder, t, caps), (std::vector<uint32_t>{1, 8, 64}));  // scanner 0x49
}

TEST(ScanProperties, ChoicesComeFromTheDisplayNameOrUserFolderOrUserApp) {
    Templates t = shippedLike();
    DestinationEntry e{};
    put(e, 0, '1', "Image Viewer", "/usr/bin/eog");
    // A section named after the display name is used when one exists.
    EXPECT_EQ(choicesTemplate(e, t.reader()).imageComp, "64");
    put(e, 0, '1', "Unknown", "/usr/bin/x");
    EXPECT_EQ(choicesTemplate(e, t.reader()).imageComp, "75");  // falls back to UserApp
    put(e, 0, '0', "My Documents", "/d/");
    t.sections["UserFolder"].imageComp = "8";
    // The folder reads UserFolder even though a "My Documents" section exists, and it reads it
    // with "Default" as the missing text.
    EXPECT_EQ(choicesTemplate(e, t.reader()).imageComp, "8");
    EXPECT_EQ(t.reads.back().second, "Default");

    put(e, 0, '1', "Viewer", "/x");
    // resetSection uses the display name for entries with inUse 1, and UserApp or UserFolder, by
    // kind, for inUse 0.
    EXPECT_EQ(resetSection(e), "Viewer");
    put(e, 0, '1', "Viewer", "/x", 0);
    EXPECT_EQ(resetSection(e), "UserApp");
    put(e, 0, '0', "Scans", "/x/", 0);
    EXPECT_EQ(resetSection(e), "UserFolder");
}

TEST(ScanProperties, FillBringsTheDestinationInLineWithTheControls) {
    auto r = sample();
    DiscoveryRecord caps = scanner();
    DestinationEntry& e = r->frontPanel[1];
    e.composition = 64;
    e.compression = 1;
    e.xResolution = 500;  // between 400 and 600: the higher
    e.yResolution = 0;
    e.fileType = 1;  // bitmap is not offered with JPEG
    e.paperCode = paper::kLegal;
    // scanProperties both builds the control lists and rewrites the entry so its values are among
    // those lists.
    ScanProperties p = scanProperties(e, *r, caps, {"App", "72", "32", "15"});
    // With composition 64, compression 1 is replaced by 32.
    EXPECT_EQ(e.compression, 32);
    EXPECT_EQ(e.xResolution, 600);
    // A zero y resolution follows the x resolution.
    EXPECT_EQ(e.yResolution, 600);
    EXPECT_EQ(p.resolutions[size_t(p.resolution)], 600);
    EXPECT_EQ(p.fileTypes, (std::vector<uint32_t>{8, 2, 4}));
    EXPECT_EQ(p.fileType, 0);
    // File type 1 is not in the list {8, 2, 4}, so the entry takes the first item, 8, at index 0.
    EXPECT_EQ(e.fileType, 8);
    EXPECT_EQ(p.colors, (std::vector<uint32_t>{8, 64}));
    EXPECT_EQ(p.color, 1);
    EXPECT_TRUE(p.colorEnabled);
    EXPECT_EQ(e.paperDetectMode, 4);
    // Legal width and height are clipped to the scanner maximum: 215 and 355 mm less 3.3.
    EXPECT_FLOAT_EQ(e.x2, 215 - 3.3f);
    EXPECT_FLOAT_EQ(e.y2, 355 - 3.3f);
    EXPECT_TRUE(p.sizeEnabled);
    // Editing stays off because the paper is not user-defined.
    EXPECT_FALSE(p.editEnabled);

    // Colour to black and white: the compression and the file type follow.
    setComposition(e, 1, caps, {"App", "72", "42", "15"});
    EXPECT_EQ(e.compression, 8);
    p = scanProperties(e, *r, caps, {"App", "75", "42", "15"});
    EXPECT_EQ(e.fileType, 2);
    EXPECT_EQ(e.xResolution, 300);  // the black-and-white words stop at 300
}

TEST(ScanProperties, ExceptionBitsFixResolutionAndSize) {
    auto r = sample();
    DestinationEntry& e = r->frontPanel[1];
    e.composition = 64;
    e.xResolution = 600;
    DiscoveryRecord caps = scanner();
    // With exception flag 0x02 set, the test expects the resolution forced to 200 with its control
    // disabled.
    caps.exceptionFlags = 0x02;
    ScanProperties p = scanProperties(e, *r, caps, {"App", "64", "32", "8"});
    EXPECT_EQ(e.xResolution, 200);
    EXPECT_FALSE(p.resolutionEnabled);

    caps.exceptionFlags = exception_flags::kPaperSizeAtScanner;
    p = scanProperties(e, *r, caps, {"App", "64", "32", "8"});
    // With kPaperSizeAtScanner the only size is at-scanner, so detection mode and the box are
    // cleared.
    EXPECT_EQ(p.sizes, (std::vector<int32_t>{paper::kAtScanner}));
    EXPECT_FALSE(p.sizeEnabled);
    EXPECT_EQ(e.paperCode, paper::kAtScanner);
    EXPECT_EQ(e.paperDetectMode, 0);
    EXPECT_EQ(e.x2, 0.0f);

    // Bit 0x01 locks the size for bilevel compressions on the first item when it is Letter.
    caps.exceptionFlags = 0x01;
    e.composition = 1;
    e.paperCode = paper::kA4;
    p = scanProperties(e, *r, caps, {"App", "1", "8", "2"});
    EXPECT_FALSE(p.sizeEnabled);
    EXPECT_EQ(e.paperCode, paper::kLetter);
}

TEST(ScanProperties, ScanSizesFitTheScanner) {
    DiscoveryRecord caps = scanner();
    // With paperDetectModes 7 the list starts with the at-scanner, auto-detect and manual entries,
    // followed by the standard sizes that fit the reduced maximum.
    caps.maxWidth = 9969;    // 211 mm + 5 = 216
    caps.maxHeight = 16583;  // 351 mm + 5 = 356
    caps.paperDetectModes = 7;
    EXPECT_EQ(scanSizeList(caps, 32).codes,
              (std::vector<int32_t>{paper::kAtScanner, paper::kAutoDetect, paper::kManual,
                                    paper::kLetter, paper::kLegal, paper::kStatement, paper::kA4,
                                    paper::kA5, paper::kB5}));
    caps.paperDetectModes = 2;
    ScanSizeList manual = scanSizeList(caps, 32);
    // Mode 2 leaves only Manual, and the control is disabled since there is no choice.
    EXPECT_EQ(manual.codes, (std::vector<int32_t>{paper::kManual}));
    EXPECT_FALSE(manual.enabled);
}

TEST(ScanProperties, StoredUserDefinedSizeIsItsOwnItemWithEdit) {
    auto r = sample();
    // The user-defined box is taken from the record's max fields, so x2 becomes 103.3.
    r->maxX1 = 3.3f;
    r->maxY1 = 3.3f;
    r->maxX2 = 103.3f;
    r->maxY2 = 153.3f;
    DestinationEntry& e = r->frontPanel[1];
    e.composition = 64;
    e.paperCode = paper::kUserDefined;
    ScanProperties p = scanProperties(e, *r, scanner(), {"App", "64", "32", "8"});
    ASSERT_GE(p.size, 0);
    EXPECT_EQ(p.sizes[size_t(p.size)], paper::kUserDefined);
    // The stored user-defined size appears as the last item and enables Edit.
    EXPECT_EQ(p.sizes.back(), paper::kUserDefined);
    EXPECT_TRUE(p.editEnabled);
    EXPECT_FLOAT_EQ(e.x2, 103.3f);
    EXPECT_EQ(e.paperDetectMode, 4);
}

TEST(ScanProperties, DefaultResetsFromTheSettingsFileWithItsOwnMissingText) {
    auto r = sample();
    r->profiles[1].paperCode = paper::kA4;
    r->profiles[1].settings.paperDetectMode = 4;
    Templates t = shippedLike();
    DestinationEntry& viewer = r->frontPanel[1];  // "Viewer" has no section of its own
    viewer.composition = 64;
    // "Viewer" has no section, so every field reads as the missing text "Defualt"; the save folder
    // comes from the argument and the paper from profiles[1].
    resetDestination(viewer, *r, scanner(), "/home/u/Documents/", t.reader());
    EXPECT_EQ(t.reads.back(), (std::pair<std::string, std::string>{"Viewer", "Defualt"}));
    EXPECT_EQ(viewer.composition, 64);  // no ImageComp: unchanged
    EXPECT_EQ(viewer.compression, 1);   // "Defualt" reads as 0: nothing offered
    EXPECT_EQ(viewer.fileType, 0);      // refilled to the first listed item by the controls
    EXPECT_EQ(viewer.xResolution, 200);
    EXPECT_STREQ(viewer.saveFolder, "/home/u/Documents/");
    EXPECT_EQ(viewer.paperDetectMode, 4);
    // A later scanProperties call refills the zero file type with the first listed item.
    ScanProperties p = scanProperties(viewer, *r, scanner(), {"App", "64", "0", "15"});
    EXPECT_EQ(viewer.fileType, 1);
    EXPECT_EQ(p.fileType, 0);

    // A user folder keeps saving into its own folder.
    AddResult a = addUserFolder(*r, {"Invoices", "/srv/inv/", "/d/"}, scanner(), t.reader());
    DestinationEntry& folder = r->frontPanel[a.slot];
    std::strcpy(folder.saveFolder, "/elsewhere/");
    // Resetting a user folder restores its own location as the save folder, ignoring the default
    // folder argument.
    resetDestination(folder, *r, scanner(), "/home/u/Documents/", t.reader());
    EXPECT_STREQ(folder.saveFolder, "/srv/inv/");
    EXPECT_EQ(folder.fileType, 15);
    EXPECT_EQ(t.reads.back(), (std::pair<std::string, std::string>{"UserFolder", "Defualt"}));
}

TEST(DestinationHandBack, FrontPanelNamesBecomeTheApplicationList) {
    auto r = sample();
    // Slot 5 holds a stale name that handBack is expected to clear.
    std::strcpy(r->profiles[0].settings.destinations[5], "1Stale");
    moveToFrontPanel(*r, {0});
    // The front-panel names, with kind bytes, are written into profiles[0] in slot order; after
    // the move that is four names, and every slot past them is emptied.
    handBack(*r);
    EXPECT_STREQ(r->profiles[0].settings.destinations[0], "0My Documents");
    EXPECT_STREQ(r->profiles[0].settings.destinations[3], "1Gimp");
    EXPECT_STREQ(r->profiles[0].settings.destinations[4], "");
    EXPECT_STREQ(r->profiles[0].settings.destinations[5], "");
}

TEST(AddDialog, NameFilter) {
    const struct {
        const char* previous;
        const char* proposed;
        const char* text;
        bool refused;
    } cases[] = {
        {"", "My App", "My App", false},
        {"", "  lead", "lead", false},
        {"", "a+b-c,d.e'f/g*h#i&j_k", "a+b-c,d.e'f/g*h#i&j_k", false},
        {"ab", "ab!", "ab", true},
        {"ab", "ab\"", "ab", true},
        {"ab", "ab\\", "ab", true},
        {"ab", "ab\t", "ab", true},
        {"ab", "ab\xc3\xa4", "ab", true},  // only ASCII letters fit the panel's 30 bytes
        {"", "123456789012345678901234567890", "123456789012345678901234567890", false},
        {"x", "1234567890123456789012345678901", "x", true},
    };
    for (const auto& c : cases) {
        // A refused edit returns the previous text unchanged, and leading spaces are stripped.
        NameEdit e = filterDestinationName(c.previous, c.proposed);
        EXPECT_EQ(e.text, c.text) << c.proposed;
        EXPECT_EQ(e.refused, c.refused) << c.proposed;
    }
    // The name is checked before the location, so an empty name is reported even when a location
    // is given.
    EXPECT_EQ(checkAddDialog("", "/x"), AddDialogCheck::NameEmpty);
    EXPECT_EQ(checkAddDialog("a", ""), AddDialogCheck::LocationEmpty);
    EXPECT_EQ(checkAddDialog("a", "/x"), AddDialogCheck::Ok);
}

TEST(AddDialog, ProgramsNeedTheExecuteBit) {
    // mkdtemp replaces the trailing XXXXXX in place, so dir then names the created directory.
    char dir[] = "/tmp/pellux-exec-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string plain = std::string(dir) + "/plain", runnable = std::string(dir) + "/run";
    for (const auto& p : {plain, runnable})
        fclose(fopen(p.c_str(), "w"));
    // Only "run" gets the execute bits; "plain" keeps the default mode from fopen.
    chmod(runnable.c_str(), 0755);
    EXPECT_FALSE(isExecutableProgram(plain));
    EXPECT_TRUE(isExecutableProgram(runnable));
    // A directory has execute bits but is still refused, as is a path that does not exist.
    EXPECT_FALSE(isExecutableProgram(dir));
    EXPECT_FALSE(isExecutableProgram(std::string(dir) + "/missing"));
    unlink(plain.c_str());
    unlink(runnable.c_str());
    rmdir(dir);
}

TEST(DesktopApplications, EntriesGiveNameIconAndProgram) {
    const struct {
        const char* text;
        const char* name;
        const char* icon;
        const char* program;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Image Viewer\nIcon=org.gnome.eog\n"
         "Exec=eog %U\n",
         "Image Viewer", "org.gnome.eog", "eog"},
        {"[Desktop Entry]\nType=Application\nName=Spaced\nExec=\"/opt/my app/run\" %f\n", "Spaced",
         "", "/opt/my app/run"},
        {"[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=x\n", "Hidden", "",
         ""},
        {"[Desktop Entry]\nType=Link\nName=Web\nExec=x\n", "Web", "", ""},
        {"[Desktop Action new]\nName=Other\nExec=y\n[Desktop Entry]\nType=Application\n"
         "Name=Main\nExec=z\n",
         "Main", "", "z"},
        {"garbage\n=\n[\n", "", "", ""},
    };
    for (const auto& c : cases) {
        DesktopApplication app = parseDesktopEntry(c.text);
        EXPECT_EQ(app.name, c.name) << c.text;
        EXPECT_EQ(app.icon, c.icon) << c.text;
        EXPECT_EQ(app.program, c.program) << c.text;
    }
}

TEST(DesktopApplications, OnlyExistingExecutablesAreOffered) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs from sharing the directory.
    const fs::path dir = fs::temp_directory_path() / ("pellux-apps-" + std::to_string(getpid()));
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const fs::path program = dir / "tool";
    std::ofstream(program) << "#!/bin/sh\n";
    // owner_all gives the owner read, write and execute, so only "tool" is runnable.
    fs::permissions(program, fs::perms::owner_all);
    auto entry = [](const fs::path& p, const std::string& name, const std::string& exec) {
        std::ofstream(p) << "[Desktop Entry]\nType=Application\nName=" << name
                         << "\nIcon=tool-icon\nExec=" << exec << " %f\n";
    };
    entry(dir / "a/tool.desktop", "Tool", program.string());
    entry(dir / "b/tool.desktop", "Shadowed", program.string());
    entry(dir / "a/gone.desktop", "Gone", (dir / "missing").string());
    // This Exec points at a desktop file without the execute bit, so the entry is dropped.
    entry(dir / "b/plain.desktop", "Plain", (dir / "a/tool.desktop").string());  // no x bit
    // Directories are searched in the order given: the same file name in b is shadowed by a, and
    // entries whose program is missing or not executable are left out.
    auto apps = installedApplications({(dir / "a").string(), (dir / "b").string()});
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "Tool");
    EXPECT_EQ(apps[0].program, program.string());
    // iconForProgram matches on the program path and returns an empty string when no entry has it.
    EXPECT_EQ(iconForProgram(apps, program.string()), "tool-icon");
    EXPECT_EQ(iconForProgram(apps, "/usr/bin/none"), "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pellux
