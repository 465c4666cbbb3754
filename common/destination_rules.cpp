/*
 * Derives a destination's starting scan settings from a scanner's capability masks and keeps the
 * fixed 30-slot destination tables. Each resolution or file-type choice is a fixed preference
 * walked against the bits a scanner offers. Table slots count as used by a non-zero first name
 * byte. Removing a slot shifts later entries up and renumbers them, and name checks compare
 * display names across both tables of a preference record.
 */
#include "destination_rules.h"

#include <strings.h>

#include <utility>

namespace pellux {

// For example, compression MMR with file-type bits TIFF|PDF gives TIFF, while JPEG compression
// without the JPEG bit falls back to BMP.
uint32_t chooseFileType(uint32_t compression, uint32_t fileTypeBits) {
    if (compression == compression::kJpeg)
        return (fileTypeBits & filetype::kJpeg) ? filetype::kJpeg : filetype::kBmp;
    if (fileTypeBits & filetype::kTiff)
        return filetype::kTiff;
    if (fileTypeBits & filetype::kPdf)
        return filetype::kPdf;
    return filetype::kBmp;
}

uint32_t offeredResolutionBits(uint32_t composition, const DiscoveryRecord& caps) {
    bool blackWhite =
        composition == composition::kBlackWhite || composition == composition::kHalftone;
    // Both axes are ANDed, so only resolutions offered in both directions count.
    return blackWhite ? (caps.bwXResolutionFlags & caps.bwYResolutionFlags)
                      : (caps.xResolutionFlags & caps.yResolutionFlags);
}

uint16_t chooseResolution(uint32_t composition, const DiscoveryRecord& caps) {
    uint32_t mask = offeredResolutionBits(composition, caps);
    // Preference order: the common office resolutions first, the fine ones last.
    static constexpr std::pair<uint32_t, uint16_t> kOrder[] = {
        {resolution_bits::k200, 200},  {resolution_bits::k300, 300},
        {resolution_bits::k150, 150},  {resolution_bits::k400, 400},
        {resolution_bits::k100, 100},  {resolution_bits::k75, 75},
        {resolution_bits::k600, 600},  {resolution_bits::k1200, 1200},
        {resolution_bits::k2400, 2400}};
    // The first offered bit in preference order wins; a mask of 0 falls through to 1200.
    for (const auto& [bit, dpi] : kOrder) {
        if (mask & bit)
            return dpi;
    }
    return 1200;
}

std::string destinationDisplayName(const char* field, size_t size) {
    // `n` starts at 1 to skip the type character, so a field of size 1 or one with an empty name
    // gives an empty string.
    size_t n = 1;
    while (n < size && field[n] != 0)
        ++n;
    return n > 1 ? std::string(field + 1, n - 1) : std::string();
}

bool isEmptyDestination(const DestinationEntry& entry) {
    return entry.name[0] == 0;
}

int nextDestinationSlot(const DestinationEntry (&table)[kDestinationSlots]) {
    // The scan runs from the end, so gaps before the last used slot are not reused; a full last
    // slot gives kDestinationSlots.
    for (int k = kDestinationSlots - 1; k >= 0; --k) {
        if (!isEmptyDestination(table[k]))
            return k + 1;
    }
    return 0;
}

void removeDestinationSlot(DestinationEntry (&table)[kDestinationSlots], int slot) {
    if (slot < 0 || slot >= kDestinationSlots)
        return;
    // Each slot is cleared and then filled from its successor when that one has a non-zero
    // position, with the position lowered by one. The last slot always ends cleared; removing slot
    // 2 of four used slots moves entries 3 and 4 to slots 2 and 3.
    for (int j = slot; j < kDestinationSlots; ++j) {
        table[j] = DestinationEntry{};
        if (j < kDestinationSlots - 1 && table[j + 1].position != 0) {
            table[j] = table[j + 1];
            --table[j].position;
        }
    }
}

bool destinationNameUsed(const PreferenceRecord& record, const std::string& name) {
    // Only the first 30 characters of the name are compared, and only against display names, so
    // the type character is ignored.
    const std::string key = name.substr(0, kDestinationNameChars);
    for (int k = 0; k < kDestinationSlots; ++k) {
        for (const DestinationEntry* entry : {&record.available[k], &record.frontPanel[k]}) {
            if (strcasecmp(destinationDisplayName(entry->name).c_str(), key.c_str()) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace pellux
