/*
 * Implements the destination page's rules as free functions over a PreferenceRecord, with no
 * widgets involved. The list functions turn the available and front-panel slot tables into rows
 * and button states. The move, add and remove functions edit those tables and set each moved or
 * added entry's position to its slot plus one. The scan-setting functions read a settings-file
 * template through a TemplateReader and combine it with the scanner's DiscoveryRecord, filling the
 * ScanProperties shown and bringing the entry in line with them. handBack copies the front panel's
 * names into the first profile.
 */
#include "destination_page_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ini.h"

namespace pellux {

namespace {

// Exception bits of a DiscoveryRecord that only these lists use.
constexpr uint32_t kSizeFixedForBilevel = 0x01;
constexpr uint32_t kJpegAt200Only = 0x02;
constexpr uint32_t kDetectAuto = 1, kDetectManual = 2, kDetectFixed = 4;
constexpr uint32_t kModeAtScanner = 0, kModeAuto = 1, kModeManual = 2, kModeFixed = 4;
constexpr float kMargin = 3.3f;
constexpr size_t kValueBuffer = 10;
constexpr int kFixedJpegResolution = 200;

// Text with no leading number, such as a missing key's placeholder, gives 0 and so an empty mask.
uint32_t number(const std::string& text) {
    return uint32_t(std::atoi(text.c_str()));
}

// Fixed-size char fields need not be terminated; strnlen stops at the field size, so a full field
// yields all its bytes and no more.
std::string field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

template <size_t N>
void putText(char (&out)[N], const std::string& text) {
    // The whole field is zeroed first so no old bytes trail the new text; at most N - 1 bytes are
    // copied, so with N = 8 the text "abcdefghij" stores "abcdefg" followed by 0.
    std::memset(out, 0, N);
    std::memcpy(out, text.data(), std::min(text.size(), N - 1));
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as
               // negative values.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The valid, distinct slots of a selection, ascending.
std::vector<int> usedSlots(const DestinationEntry (&table)[kDestinationSlots],
                           std::vector<int> picked) {
    // Sorting then unique drops duplicates, then out-of-range and empty slots go; for example {3,
    // 1, 3, -1} becomes {1, 3} when both slots hold entries.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    std::erase_if(picked, [&](int s) {
        return s < 0 || s >= kDestinationSlots || isEmptyDestination(table[s]);
    });
    return picked;
}

void appendTo(DestinationEntry (&table)[kDestinationSlots], const DestinationEntry& entry) {
    // The entry takes the first free slot and its position is rewritten to match; there is no room
    // check here, so moveToFrontPanel and moveBack check first.
    const int slot = nextDestinationSlot(table);
    table[slot] = entry;
    table[slot].position = slot + 1;
}

void paperFromDefaultProfile(DestinationEntry& entry, const PreferenceRecord& record) {
    // Profile 1 supplies the paper code, detect mode, scanner type and scan area that new and
    // reset destinations start from.
    const ProfileBlock& defaults = record.profiles[1];
    entry.paperCode = defaults.paperCode;
    entry.paperDetectMode = int32_t(defaults.settings.paperDetectMode);
    entry.scannerType = int32_t(defaults.settings.scannerType);
    entry.x1 = defaults.settings.x1;
    entry.y1 = defaults.settings.y1;
    entry.x2 = defaults.settings.x2;
    entry.y2 = defaults.settings.y2;
}

// A user destination as the settings-file template of its kind makes it.
DestinationEntry newUserEntry(int slot, const NewDestination& d, bool folder,
                              const PreferenceRecord& record, const DiscoveryRecord& caps,
                              const TemplateReader& read) {
    const DestinationTemplate t =
        read(folder ? kUserFolderSection : kUserAppSection, kChoicesMissingValue);
    DestinationEntry e{};
    // The value-initialised entry leaves every other byte 0, so the copied name needs no
    // terminator of its own.
    e.inUse = 0;  // marks it as added by the user
    e.position = slot + 1;
    // Byte 0 of name holds the type tag taken from the template's AppType; the display name starts
    // at byte 1 and is cut to kDestinationNameChars characters.
    e.name[0] = t.isApplication() ? kTypeApplication : kTypeFolder;
    const std::string name = d.name.substr(0, kDestinationNameChars);
    std::memcpy(e.name + 1, name.data(), name.size());
    putText(e.applicationPath, d.path);
    putText(e.saveFolder, folder ? d.path : d.documentsDir);
    // The order matters: compression depends on the composition, and the file type depends on the
    // compression; the resolution is chosen from the composition.
    const uint32_t composition = firstComposition(t.imageCompMask());
    const uint32_t compression =
        chooseCompression(composition, t.compressionMask(), caps.exceptionFlags);
    const uint16_t resolution = chooseResolution(composition, caps);
    e.composition = int32_t(composition);
    e.compression = int32_t(compression);
    e.fileType = int32_t(chooseFileType(compression, caps.fileTypes));
    e.xResolution = resolution;
    e.yResolution = resolution;
    paperFromDefaultProfile(e, record);
    return e;
}

int widthOrHeightMm(uint32_t value) {
    // 1/1200 inch to whole millimetres, each division truncating, plus the margin the scanner
    // adds to its reported size.
    return int(uint64_t(value) * 254 / 10 / 1200) + 5;
}

template <typename T>
int indexOf(const std::vector<T>& items, T value) {
    // Returns -1 when the value is absent, which callers use as "nothing selected".
    auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? -1 : int(it - items.begin());
}

}  // namespace

// ---- Settings-file templates ----------------------------------------------------------------

uint32_t DestinationTemplate::imageCompMask() const {
    return number(imageComp);
}
uint32_t DestinationTemplate::compressionMask() const {
    return number(compression);
}
uint32_t DestinationTemplate::fileTypeMask() const {
    return number(fileType);
}

TemplateReader settingsFileReader(const std::string& settingsPath) {
    // The path is copied into the closure, so the reader outlives the caller's string; each call
    // reads the four keys of one section with a buffer size of kValueBuffer.
    return [settingsPath](const std::string& section, const char* missing) {
        auto value = [&](const char* key) {
            return platform::readProfileString(settingsPath, section, key, missing, kValueBuffer);
        };
        return DestinationTemplate{value("AppType"), value("ImageComp"), value("Compression"),
                                   value("FileType")};
    };
}

DestinationTemplate choicesTemplate(const DestinationEntry& entry, const TemplateReader& read) {
    const std::string section = entry.name[0] == kTypeApplication
                                    ? destinationDisplayName(entry.name)
                                    : std::string(kUserFolderSection);
    DestinationTemplate t = read(section, kChoicesMissingValue);
    // A section without ImageComp borrows all three choice keys from UserApp but keeps its own
    // AppType.
    if (t.imageComp == kChoicesMissingValue) {
        const DestinationTemplate user = read(kUserAppSection, kChoicesMissingValue);
        t.imageComp = user.imageComp;
        t.compression = user.compression;
        t.fileType = user.fileType;
    }
    return t;
}

std::string resetSection(const DestinationEntry& entry) {
    // A settings-file destination resets from the section named after it; a user-added one resets
    // from the shared UserApp or UserFolder section.
    if (!isUserAdded(entry))
        return destinationDisplayName(entry.name);
    return entry.name[0] == kTypeApplication ? kUserAppSection : kUserFolderSection;
}

// ---- The two lists --------------------------------------------------------------------------

bool pathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::vector<ListRow> availableRows(const PreferenceRecord& record, const PathExists& exists) {
    // Row 0 is always the Add User Folder row with slot -1, so destination rows start at index 1.
    std::vector<ListRow> rows{ListRow{-1, true, {}, {}}};
    for (int k = 0; k < kDestinationSlots; ++k) {
        const DestinationEntry& e = record.available[k];
        const std::string path = field(e.applicationPath, sizeof e.applicationPath);
        // Unused slots (position 0), empty entries and destinations whose path is missing on disk
        // are hidden; they stay in the record.
        if (e.position > 0 && !isEmptyDestination(e) && exists(path))
            rows.push_back({k, e.name[0] == kTypeFolder, destinationDisplayName(e.name), path});
    }
    return rows;
}

std::vector<ListRow> frontPanelRows(const PreferenceRecord& record, const PathExists& exists) {
    std::vector<ListRow> rows;
    for (int k = 0; k < kDestinationSlots; ++k) {
        const DestinationEntry& e = record.frontPanel[k];
        const std::string path = field(e.applicationPath, sizeof e.applicationPath);
        const bool folder = e.name[0] == kTypeFolder;
        // A folder is shown even while it is missing: the scanner still offers it.
        if (e.position > 0 && !isEmptyDestination(e) && (folder || exists(path)))
            rows.push_back({k, folder, destinationDisplayName(e.name), path});
    }
    return rows;
}

bool isUserAdded(const DestinationEntry& entry) {
    // Only an inUse value of exactly 1 marks a settings-file destination; 0, which newUserEntry
    // sets, and any other value count as user-added.
    return entry.inUse != 1;
}

bool staysOnFrontPanel(const DestinationEntry& entry) {
    // The name test ignores case, so "my documents" also stays.
    return equalNoCase(destinationDisplayName(entry.name), kMyDocumentsName) ||
           (entry.name[0] == kTypeFolder && !isUserAdded(entry));
}

ButtonStates buttonStates(const PreferenceRecord& record, const Selection& selection) {
    ButtonStates b;
    if (selection.list == DestinationList::Available) {
        const std::vector<int> picked = usedSlots(record.available, selection.picked);
        b.toFrontPanel = selection.addFolderRow || !picked.empty();
        // Removal needs every picked entry to be user-added; one settings-file entry in the
        // selection disables the button.
        b.removeApplication = !selection.addFolderRow && !picked.empty() &&
                              std::all_of(picked.begin(), picked.end(),
                                          [&](int s) { return isUserAdded(record.available[s]); });
        b.defaultButton = !selection.addFolderRow && picked.size() == 1;
    } else {
        const std::vector<int> picked = usedSlots(record.frontPanel, selection.picked);
        // Back is refused for the whole selection if any picked entry must stay on the panel.
        b.back = !picked.empty() && std::none_of(picked.begin(), picked.end(), [&](int s) {
            return staysOnFrontPanel(record.frontPanel[s]);
        });
        // last is the final used slot: with three entries the next slot is 3, so down is enabled
        // only for slots 0 and 1, and up only for slots 1 and 2.
        const int last = nextDestinationSlot(record.frontPanel) - 1;
        b.up = picked.size() == 1 && picked[0] > 0;
        b.down = picked.size() == 1 && picked[0] < last;
        b.defaultButton = picked.size() == 1;
    }
    // Scan properties follow the Default button: both need exactly one destination and never the
    // Add User Folder row.
    b.scanProperties = b.defaultButton;
    return b;
}

// ---- Moves ----------------------------------------------------------------------------------

MoveOutcome moveToFrontPanel(PreferenceRecord& record, std::vector<int> picked) {
    picked = usedSlots(record.available, std::move(picked));
    if (picked.empty())
        return MoveOutcome::Nothing;
    // Room for every picked entry is checked before anything changes, which makes the move all or
    // none.
    if (nextDestinationSlot(record.frontPanel) + int(picked.size()) > kDestinationSlots)
        return MoveOutcome::ListFull;
    for (int s : picked)
        appendTo(record.frontPanel, record.available[s]);
    // Removing from the highest slot down means that, if removal closes the gap, the lower slots
    // still to remove keep their indices.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        removeDestinationSlot(record.available, *it);
    return MoveOutcome::Done;
}

MoveOutcome moveBack(PreferenceRecord& record, std::vector<int> picked) {
    picked = usedSlots(record.frontPanel, std::move(picked));
    // Entries that must stay are dropped quietly, so a mixed selection still moves the rest.
    std::erase_if(picked, [&](int s) { return staysOnFrontPanel(record.frontPanel[s]); });
    if (picked.empty())
        return MoveOutcome::Nothing;
    const auto applications = std::count_if(picked.begin(), picked.end(), [&](int s) {
        return record.frontPanel[s].name[0] == kTypeApplication;
    });
    // Only applications need room in the available list, because user folders taken off are
    // deleted rather than appended.
    if (nextDestinationSlot(record.available) + applications > kDestinationSlots)
        return MoveOutcome::ListFull;
    for (int s : picked) {
        // A user folder exists only on the panel; taking it off deletes it.
        if (record.frontPanel[s].name[0] == kTypeApplication)
            appendTo(record.available, record.frontPanel[s]);
    }
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        removeDestinationSlot(record.frontPanel, *it);
    return MoveOutcome::Done;
}

namespace {

int swapFrontPanel(PreferenceRecord& record, int from, int to) {
    const int count = nextDestinationSlot(record.frontPanel);
    // Both slots must be used ones, so moving slot 0 up or the last slot down returns -1 and
    // changes nothing.
    if (from < 0 || to < 0 || from >= count || to >= count)
        return -1;
    std::swap(record.frontPanel[from], record.frontPanel[to]);
    // Positions are rewritten after the swap because each entry still carried its old position.
    record.frontPanel[from].position = from + 1;
    record.frontPanel[to].position = to + 1;
    return to;
}

}  // namespace

int moveUp(PreferenceRecord& record, int slot) {
    return swapFrontPanel(record, slot, slot - 1);
}

int moveDown(PreferenceRecord& record, int slot) {
    return swapFrontPanel(record, slot, slot + 1);
}

MoveOutcome removeApplications(PreferenceRecord& record, std::vector<int> picked) {
    picked = usedSlots(record.available, std::move(picked));
    // Settings-file destinations in the selection are skipped rather than refused.
    std::erase_if(picked, [&](int s) { return !isUserAdded(record.available[s]); });
    if (picked.empty())
        return MoveOutcome::Nothing;
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        removeDestinationSlot(record.available, *it);
    return MoveOutcome::Done;
}

// ---- Adding ---------------------------------------------------------------------------------

namespace {

// The available slot a new destination takes: the highest position number in the list.
int newAvailableSlot(const PreferenceRecord& record) {
    // With entries at positions 1, 2 and 3 the result is 3, the slot after the last numbered
    // entry; an all-empty list gives slot 0.
    int highest = 0;
    for (const DestinationEntry& e : record.available)
        highest = std::max(highest, int(e.position));
    return highest;
}

}  // namespace

AddResult addApplication(PreferenceRecord& record, const NewDestination& app,
                         const DiscoveryRecord& caps, const TemplateReader& read) {
    // The name is checked before any slot is taken, so a duplicate name changes nothing.
    if (destinationNameUsed(record, app.name))
        return {MoveOutcome::NameTaken, -1};
    const int slot = newAvailableSlot(record);
    // A slot past the table, or one that still holds an entry, counts as a full list.
    if (slot >= kDestinationSlots || !isEmptyDestination(record.available[slot]))
        return {MoveOutcome::ListFull, -1};
    record.available[slot] = newUserEntry(slot, app, false, record, caps, read);
    return {MoveOutcome::Done, slot};
}

AddResult addUserFolder(PreferenceRecord& record, const NewDestination& folder,
                        const DiscoveryRecord& caps, const TemplateReader& read) {
    if (destinationNameUsed(record, folder.name))
        return {MoveOutcome::NameTaken, -1};
    const int slot = newAvailableSlot(record);
    // The front panel must also have room, since the new folder moves there at once.
    if (slot >= kDestinationSlots || !isEmptyDestination(record.available[slot]) ||
        nextDestinationSlot(record.frontPanel) >= kDestinationSlots)
        return {MoveOutcome::ListFull, -1};
    record.available[slot] = newUserEntry(slot, folder, true, record, caps, read);
    // Read before the move, so this is the slot the append fills; the move then removes the
    // folder's temporary available slot.
    const int frontSlot = nextDestinationSlot(record.frontPanel);
    moveToFrontPanel(record, {slot});
    return {MoveOutcome::Done, frontSlot};
}

// ---- Scan settings of one destination -------------------------------------------------------

const std::vector<int32_t>& fixedPaperOrder() {
    static const std::vector<int32_t> order = {paper::kLetter,    paper::kLedger, paper::kLegal,
                                               paper::kStatement, paper::kA3,     paper::kA4,
                                               paper::kA5,        paper::kB4,     paper::kB5};
    return order;
}

ScanSizeList scanSizeList(const DiscoveryRecord& caps, uint32_t compression) {
    ScanSizeList list;
    // When the scanner picks the paper itself, the list holds only that choice and the destination
    // is forced to it.
    if (caps.exceptionFlags & exception_flags::kPaperSizeAtScanner) {
        list.codes = {paper::kAtScanner};
        list.forcedCode = paper::kAtScanner;
        return list;
    }
    const uint32_t detect = caps.paperDetectModes;
    // "At scanner" is offered only when both automatic and manual detection are supported.
    if ((detect & kDetectAuto) && (detect & kDetectManual))
        list.codes.push_back(paper::kAtScanner);
    if (detect & kDetectAuto)
        list.codes.push_back(paper::kAutoDetect);
    if (detect & kDetectManual)
        list.codes.push_back(paper::kManual);
    if (detect & kDetectFixed) {
        const int wm = widthOrHeightMm(caps.maxWidth), hm = widthOrHeightMm(caps.maxHeight);
        for (int32_t code : fixedPaperOrder()) {
            const PaperSize p = *paperSize(code);
            // A fixed size is listed only when both its width and height fit the scanner's maximum
            // in millimetres, margin included.
            if (hm >= int(p.height) && wm >= int(p.width))
                list.codes.push_back(code);
        }
        list.enabled = true;
        const bool bilevel = compression == compression::kMH || compression == compression::kMR ||
                             compression == compression::kMMR;
        // For MH, MR or MMR with the bilevel exception bit, the list is disabled; the first listed
        // code is forced only if it is one of the four named here, otherwise forcedCode stays -1.
        if ((caps.exceptionFlags & kSizeFixedForBilevel) && bilevel) {
            list.enabled = false;
            if (!list.codes.empty()) {
                const int32_t first = list.codes.front();
                if (first == paper::kAtScanner || first == paper::kAutoDetect ||
                    first == paper::kManual || first == paper::kLetter)
                    list.forcedCode = first;
            }
        }
    }
    return list;
}

void applyPaper(DestinationEntry& entry, int32_t code, const PreferenceRecord& record) {
    auto zeroArea = [&](uint32_t mode) {
        entry.paperDetectMode = int32_t(mode);
        entry.x1 = entry.y1 = entry.x2 = entry.y2 = 0;
    };
    // The three detect modes clear the area; user-defined copies the record's maximum area; a
    // fixed size is inset by 3.3 on each side, so a size of 210 by 297 gives 3.3, 3.3 to 206.7,
    // 293.7.
    switch (code) {
        case paper::kAtScanner:
            zeroArea(kModeAtScanner);
            break;
        case paper::kAutoDetect:
            zeroArea(kModeAuto);
            break;
        case paper::kManual:
            zeroArea(kModeManual);
            break;
        case paper::kUserDefined:
            entry.paperDetectMode = kModeFixed;
            entry.x1 = record.maxX1;
            entry.y1 = record.maxY1;
            entry.x2 = record.maxX2;
            entry.y2 = record.maxY2;
            break;
        default: {
            const std::optional<PaperSize> size = paperSize(code);
            if (!size)
                return;  // no code of this list: the destination keeps what it has
            entry.paperDetectMode = kModeFixed;
            entry.x1 = kMargin;
            entry.y1 = kMargin;
            entry.x2 = float(size->width - 3.3);
            entry.y2 = float(size->height - 3.3);
        }
    }
    // Reached only when a case applied, so an unknown code leaves paperCode unchanged as well.
    entry.paperCode = code;
}

int nearestResolution(const std::vector<uint16_t>& offered, int dpi, Tie tie) {
    int best = -1;
    for (uint16_t value : offered) {
        if (best < 0) {
            best = value;
            continue;
        }
        const int d = std::abs(value - dpi), bestD = std::abs(best - dpi);
        // The first offered value seeds best; later values win when strictly nearer, and on an
        // equal distance Tie decides. Offered {150, 300} with dpi 225 gives 300 for Higher and 150
        // for Lower; an empty list gives -1.
        if (d < bestD || (d == bestD && (tie == Tie::Higher ? value > best : value < best)))
            best = value;
    }
    return best;
}

std::vector<uint16_t> resolutionList(uint32_t composition, const DiscoveryRecord& caps) {
    const uint32_t bits = offeredResolutionBits(composition, caps);
    std::vector<uint16_t> list;
    // The list follows the order of kResolutions.
    for (const ResolutionBit& r : kResolutions) {
        if (bits & r.bit)
            list.push_back(r.dpi);
    }
    return list;
}

std::vector<uint32_t> fileTypeList(uint32_t compression, uint32_t mask) {
    std::vector<uint32_t> order;
    // Each compression has a fixed preference order that the template mask filters; any other
    // compression gives an empty list.
    if (compression == compression::kNone)
        order = {filetype::kBmp, filetype::kTiff, filetype::kPdf};
    else if (compression == compression::kMH || compression == compression::kMR ||
             compression == compression::kMMR)
        order = {filetype::kTiff, filetype::kPdf};
    else if (compression == compression::kJpeg)
        order = {filetype::kJpeg, filetype::kTiff, filetype::kPdf};
    std::erase_if(order, [&](uint32_t t) { return !(mask & t); });
    return order;
}

std::vector<uint32_t> colorList(const DestinationEntry& entry, const DestinationTemplate& t,
                                const DiscoveryRecord& caps) {
    // The list follows the fixed order below, whatever order the mask bits come in.
    const uint32_t mask = entry.name[0] == kTypeApplication ? t.imageCompMask() : caps.compositions;
    std::vector<uint32_t> list;
    for (uint32_t c : {composition::kBlackWhite, composition::kHalftone, composition::kGray,
                       composition::kColor}) {
        if (mask & c)
            list.push_back(c);
    }
    return list;
}

ScanProperties scanProperties(DestinationEntry& entry, const PreferenceRecord& record,
                              const DiscoveryRecord& caps, const DestinationTemplate& t) {
    ScanProperties p;
    p.saveFolder = field(entry.saveFolder, sizeof entry.saveFolder);

    p.colors = colorList(entry, t, caps);
    p.color = indexOf(p.colors, uint32_t(entry.composition));
    // A composition the list does not offer cannot be shown; the first offered one is taken.
    if (p.color < 0 && !p.colors.empty()) {
        p.color = 0;
        entry.composition = int32_t(p.colors[0]);
    }
    p.colorEnabled = p.colors.size() > 1;
    // The compression is recomputed from the possibly changed composition before the resolutions
    // and file types that depend on it.
    entry.compression = int32_t(
        chooseCompression(uint32_t(entry.composition), t.compressionMask(), caps.exceptionFlags));

    p.resolutions = resolutionList(uint32_t(entry.composition), caps);
    // With the JPEG-at-200 exception the target is 200 and the resolution control is disabled;
    // otherwise the stored resolution is the target, so a stored 250 among {200, 300} ties and
    // becomes 300.
    const bool fixed200 =
        (caps.exceptionFlags & kJpegAt200Only) && uint32_t(entry.compression) == compression::kJpeg;
    const int dpi = nearestResolution(
        p.resolutions, fixed200 ? kFixedJpegResolution : entry.xResolution, Tie::Higher);
    // dpi is -1 when nothing is offered; the entry then keeps its resolution and no item is
    // selected.
    if (dpi > 0) {
        entry.xResolution = uint16_t(dpi);
        entry.yResolution = uint16_t(dpi);
        p.resolution = indexOf(p.resolutions, uint16_t(dpi));
    }
    p.resolutionEnabled = !fixed200 && p.resolutions.size() > 1;

    p.fileTypes = fileTypeList(uint32_t(entry.compression), t.fileTypeMask());
    if (!p.fileTypes.empty()) {
        // A stored file type that is not listed falls back to the first listed one, which the
        // entry then takes.
        p.fileType = std::max(0, indexOf(p.fileTypes, uint32_t(entry.fileType)));
        entry.fileType = int32_t(p.fileTypes[size_t(p.fileType)]);
    }
    p.fileTypeEnabled = p.fileTypes.size() > 1;

    const ScanSizeList sizes = scanSizeList(caps, uint32_t(entry.compression));
    p.sizes = sizes.codes;
    // A forced code from the size list overrides what the destination stored.
    if (sizes.forcedCode >= 0)
        entry.paperCode = sizes.forcedCode;
    // Only a stored record carries the user-defined size here; it is shown as its own item so
    // that the size is neither lost nor silently replaced.
    if (entry.paperCode == paper::kUserDefined && indexOf(p.sizes, paper::kUserDefined) < 0)
        p.sizes.push_back(paper::kUserDefined);
    p.size = indexOf(p.sizes, entry.paperCode);
    // applyPaper runs only for a listed code, rewriting the area to match; an unlisted code leaves
    // the entry as it is and the selection at -1.
    if (p.size >= 0)
        applyPaper(entry, entry.paperCode, record);
    p.sizeEnabled = sizes.enabled;
    // Edit is enabled only for the user-defined size and only while the size list is enabled.
    p.editEnabled = sizes.enabled && entry.paperCode == paper::kUserDefined;
    return p;
}

void setComposition(DestinationEntry& entry, uint32_t composition, const DiscoveryRecord& caps,
                    const DestinationTemplate& t) {
    // Resolution, file type and size are left as stored; only the compression follows the new
    // composition.
    entry.composition = int32_t(composition);
    entry.compression =
        int32_t(chooseCompression(composition, t.compressionMask(), caps.exceptionFlags));
}

void resetDestination(DestinationEntry& entry, const PreferenceRecord& record,
                      const DiscoveryRecord& caps, const std::string& documentsDir,
                      const TemplateReader& read) {
    // A zero ImageComp mask, as non-numeric text gives, leaves the current composition in place.
    const DestinationTemplate t = read(resetSection(entry), kResetMissingValue);
    // A user folder's scans belong in that folder; only the others fall back to Documents.
    const bool userFolder = isUserAdded(entry) && entry.name[0] == kTypeFolder;
    putText(entry.saveFolder,
            userFolder ? field(entry.applicationPath, sizeof entry.applicationPath) : documentsDir);
    if (const uint32_t c = firstComposition(t.imageCompMask()))
        entry.composition = int32_t(c);
    entry.compression = int32_t(
        chooseCompression(uint32_t(entry.composition), t.compressionMask(), caps.exceptionFlags));
    const uint16_t dpi = chooseResolution(uint32_t(entry.composition), caps);
    entry.xResolution = dpi;
    entry.yResolution = dpi;
    // The raw FileType value is stored; scanProperties later replaces it with the first listed
    // type if it is not in the list.
    entry.fileType = int32_t(t.fileTypeMask());
    paperFromDefaultProfile(entry, record);
}

// ---- Hand-back ------------------------------------------------------------------------------

void handBack(PreferenceRecord& record) {
    // Every slot's name field is copied, empty ones included, so the profile's list matches the
    // panel slot for slot.
    for (int k = 0; k < kDestinationSlots; ++k)
        std::memcpy(record.profiles[0].settings.destinations[k], record.frontPanel[k].name,
                    sizeof record.frontPanel[k].name);
}

// ---- Add Application / Add User Folder dialog -----------------------------------------------

NameEdit filterDestinationName(const std::string& previous, const std::string& proposed) {
    // Leading blanks are stripped; an all-blank text becomes empty, because npos is clamped to the
    // size.
    std::string text = proposed.substr(std::min(proposed.find_first_not_of(' '), proposed.size()));
    auto allowed = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Only ASCII letters and digits pass the isalnum test, whatever the locale.
        return (u < 0x80 && std::isalnum(u)) || std::strchr(" +-,.'/*#&_", c) != nullptr;
    };
    // An over-long or disallowed text keeps the previous text and flags the refusal, so "ab!"
    // typed after "ab" returns "ab", refused.
    if (text.size() > kDestinationNameChars || !std::all_of(text.begin(), text.end(), allowed))
        return {previous, true};
    return {text, false};
}

AddDialogCheck checkAddDialog(const std::string& name, const std::string& location) {
    // The name is checked before the location, so with both empty only NameEmpty is reported.
    if (name.empty())
        return AddDialogCheck::NameEmpty;
    if (location.empty())
        return AddDialogCheck::LocationEmpty;
    return AddDialogCheck::Ok;
}

bool isExecutableProgram(const std::string& path) {
    struct stat st {};
    // A directory with execute permission is refused by S_ISREG; access tests execute permission
    // for the real user.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace pellux
