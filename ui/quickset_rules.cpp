/*
 * Applies the quick-set rules to a PreferenceRecord whose profile block 0 holds the current
 * settings and whose blocks kFirstSlot to kLastSlot hold saved quick sets packed from the front.
 * usedSlots counts up to the first all-zero block. Saving therefore appends at the first empty
 * slot, and deleting shifts later slots down and zeroes the freed last one to keep the packing.
 * Equality of settings is a raw byte comparison over fixed offset ranges of the block, and names
 * are compared case-insensitively with strcasecmp. The paper-size helpers convert between the
 * record's float area bounds and whole millimetres, and clamp typed and stepped values.
 */
#include "quickset_rules.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace pellux {

namespace {

// Byte ranges of a profile block that make up its scan settings, for slot equality. The
// first value, the name and the area are left out; so are the panel's destination data
// (application list, reservation, destination field), which no quick set carries.
constexpr size_t kSettings = offsetof(ProfileBlock, settings);
// Half-open byte range [begin, end) measured from the start of a ProfileBlock.
struct Range {
    size_t begin, end;
};
// Fields lying in the gaps between these ranges are ignored by slotsEqual, while a field inside a
// range is compared automatically, so adding or moving members of ProfileBlock or ClientPrefBlock
// changes what counts as equal.
constexpr Range kCompared[] = {
    {offsetof(ProfileBlock, paperCode), kSettings + offsetof(ClientPrefBlock, x1)},
    {kSettings + offsetof(ClientPrefBlock, xResolution),
     kSettings + offsetof(ClientPrefBlock, destinations)},
    {kSettings + offsetof(ClientPrefBlock, spare982),
     kSettings + offsetof(ClientPrefBlock, reservation)},
    {kSettings + offsetof(ClientPrefBlock, spare988), offsetof(ProfileBlock, destination)},
};

// Zero-fills first so no bytes of an earlier, longer name survive, then copies at most
// kQuickSetNameBytes; slotName reads the field with strnlen, so it does not rely on a terminating
// zero.
void setName(ProfileBlock& block, const std::string& name) {
    std::memset(block.name, 0, sizeof block.name);
    std::memcpy(block.name, name.data(), std::min(name.size(), kQuickSetNameBytes));
}

}  // namespace

// Examples: 299 gives 0, 300 gives 1, 600 and above give 2.
int resolutionClass(uint16_t dpi) {
    if (dpi < 300)
        return 0;
    return dpi < 600 ? 1 : 2;
}

int imageTypeIcon(uint32_t composition, uint16_t dpi) {
    // The icon index is the composition's position in kCompositionOrder times three plus the
    // resolution class: the third composition at 400 dpi gives 2 * 3 + 1 = 7, the numbering the
    // icon generator uses for its imagetype files.
    for (int i = 0; i < 4; ++i) {
        if (kCompositionOrder[i] == composition)
            return i * 3 + resolutionClass(dpi);
    }
    return -1;
}

bool slotEmpty(const ProfileBlock& block) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    // A block counts as empty only when every one of its bytes is zero, which is what
    // deleteQuickSet's memset leaves behind.
    return std::all_of(bytes, bytes + sizeof block, [](uint8_t b) { return b == 0; });
}

bool slotsEqual(const ProfileBlock& a, const ProfileBlock& b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b);
    // Returns false at the first range that differs; all ranges must match for true.
    for (const Range& r : kCompared) {
        if (std::memcmp(pa + r.begin, pb + r.begin, r.end - r.begin) != 0)
            return false;
    }
    return true;
}

int usedSlots(const PreferenceRecord& record) {
    int n = 0;
    // Counting stops at the first empty block, so a filled block after a gap is never counted; the
    // result runs from 0 to kLastSlot.
    for (int k = kFirstSlot; k <= kLastSlot && !slotEmpty(record.profiles[k]); ++k)
        ++n;
    return n;
}

std::string slotName(const ProfileBlock& block) {
    return std::string(block.name, strnlen(block.name, sizeof block.name));
}

int matchingSlot(const PreferenceRecord& record) {
    const int used = usedSlots(record);
    // Only used slots are searched, lowest first, so when several slots equal the current settings
    // the lowest one, possibly the default, wins.
    for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
        if (slotsEqual(record.profiles[0], record.profiles[k]))
            return k;
    }
    return -1;
}

std::string untitledName(const PreferenceRecord& record, const std::string& untitled) {
    const int used = usedSlots(record);
    auto taken = [&](const std::string& name) {
        for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
            if (strcasecmp(slotName(record.profiles[k]).c_str(), name.c_str()) == 0)
                return true;
        }
        return false;
    };
    // E.g. with slots named "Untitled" and "untitled1", the loop tries "Untitled", then
    // "Untitled1" (taken regardless of case), and returns "Untitled2".
    std::string name = untitled;
    for (int n = 1; taken(name); ++n)
        name = untitled + std::to_string(n);
    return name;
}

bool typingAccepted(const std::string& text, bool settingsEqualSlot) {
    // Any edit is refused while the settings equal a slot, whatever the text.
    if (settingsEqualSlot)
        return false;
    if (!text.empty() && text.front() == ' ')
        return false;
    // The length is counted in bytes of the string; an empty text is accepted.
    return text.size() <= kQuickSetNameMax;
}

void chooseSlot(PreferenceRecord& record, int slot) {
    if (slot < kFirstSlot || slot > kLastSlot)
        return;
    ProfileBlock& current = record.profiles[0];
    // current is a reference into the same record, so the device-owned fields have to be copied
    // out before the slot overwrites them.
    const ProfileBlock kept = current;
    current = record.profiles[slot];
    // What the scanner's panel lists belongs to the device, not to a quick set.
    std::memcpy(current.settings.destinations, kept.settings.destinations,
                sizeof kept.settings.destinations);
    current.settings.reservation = kept.settings.reservation;
    std::memcpy(current.destination, kept.destination, sizeof kept.destination);
}

SaveResult saveQuickSet(PreferenceRecord& record, const std::string& typedName) {
    const int used = usedSlots(record);
    // Checks run in order: full slots, then an empty name, then a duplicate name. When the used
    // slots already reach kLastSlot, the next index would pass it and nothing else is checked.
    if (kFirstSlot + used > kLastSlot)
        return {SaveOutcome::SlotsFull};
    std::string name = typedName;
    // Only trailing blanks are trimmed here; a name of blanks alone becomes empty and is refused.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return {SaveOutcome::NameEmpty};
    for (int k = kFirstSlot; k < kFirstSlot + used; ++k) {
        if (strcasecmp(slotName(record.profiles[k]).c_str(), name.c_str()) == 0)
            return {SaveOutcome::NameTaken};
    }
    const int slot = kFirstSlot + used;
    // The whole current block is copied, area and destination data included, and only the name is
    // then set.
    record.profiles[slot] = record.profiles[0];
    setName(record.profiles[slot], name);
    return {SaveOutcome::Saved, slot};
}

bool deleteQuickSet(PreferenceRecord& record) {
    const int slot = matchingSlot(record);
    // Both -1 (no matching slot) and kFirstSlot (the default) end here, so the default slot is
    // never deleted.
    if (slot <= kFirstSlot)
        return false;
    const int last = kFirstSlot + usedSlots(record) - 1;
    // Later slots move down one place to keep the used slots contiguous.
    for (int k = slot; k < last; ++k)
        record.profiles[k] = record.profiles[k + 1];
    // Zeroing the freed last block makes slotEmpty true for it, so usedSlots ends there.
    std::memset(&record.profiles[last], 0, sizeof(ProfileBlock));
    // The current settings then come from the default slot, keeping the device's destination data.
    chooseSlot(record, kFirstSlot);
    return true;
}

PaperSizeValues userDefinedSize(const PreferenceRecord& record) {
    // Rounds half up and maps zero or negative sizes to 0; e.g. 209.5 gives 210 and 209.4 gives
    // 209.
    auto whole = [](float v) { return v <= 0 ? 0u : uint32_t(double(v) + 0.5); };
    return {whole(record.maxX2 - record.maxX1), whole(record.maxY2 - record.maxY1)};
}

uint32_t clampTypedSize(const std::string& digits, uint32_t maximum) {
    uint64_t value = 0;
    // Reading stops at the first non-digit, so "12ab" gives 12; the value is held at UINT32_MAX so
    // a long run of digits cannot wrap.
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), UINT32_MAX);
    }
    // The minimum is applied before the maximum, so a maximum below 10 wins; e.g. "" or "5" gives
    // 10, and "99999" with maximum 432 gives 432.
    value = std::max<uint64_t>(value, kMinPaperMm);
    return uint32_t(std::min<uint64_t>(value, maximum));
}

uint32_t stepSize(uint32_t value, int steps, uint32_t maximum) {
    const int64_t next = int64_t(value) + steps;
    // low drops to the maximum when the maximum is under 10, so std::clamp's lower bound is never
    // above its upper one; e.g. 10 stepped by -3 gives 10.
    const int64_t low = std::min<int64_t>(kMinPaperMm, maximum);
    return uint32_t(std::clamp<int64_t>(next, low, maximum));
}

bool applyUserDefinedSize(PreferenceRecord& record, PaperSizeValues size) {
    // Only the far corner moves; x1 and y1 stay, so the area keeps its origin, and the change test
    // compares the floats exactly.
    const float x2 = record.maxX1 + float(size.width);
    const float y2 = record.maxY1 + float(size.height);
    const bool changed = x2 != record.maxX2 || y2 != record.maxY2;
    record.maxX2 = x2;
    record.maxY2 = y2;
    return changed;
}

}  // namespace pellux
