#pragma once

// Rules of the destination tables and of the scan settings a destination gets, shared by the
// entity (which builds and reconciles the tables) and the destination page (where the user
// edits them), so that both derive the same settings from the same masks.

#include <cstdint>
#include <string>

#include "common/records.h"
#include "common/scan_settings.h"

namespace pellux {

// The file type a new destination or device starts with.
uint32_t chooseFileType(uint32_t compression, uint32_t fileTypeBits);
// The resolution bits offered for a composition (the black-and-white words for 1 and 2).
uint32_t offeredResolutionBits(uint32_t composition, const DiscoveryRecord& caps);
// The preferred offered resolution: 200, 300, 150, 400, 100, 75, 600, 1200, 2400; else 1200.
uint16_t chooseResolution(uint32_t composition, const DiscoveryRecord& caps);

// ---- Destination tables ---------------------------------------------------------------------

// A destination name holds a type character and at most 30 characters of display name.
inline constexpr size_t kDestinationNameChars = 30;
inline constexpr char kTypeApplication = '1';
inline constexpr char kTypeFolder = '0';

// The display name of a type-and-name field: the text after the type character.
std::string destinationDisplayName(const char* field, size_t size);
template <size_t N>
std::string destinationDisplayName(const char (&field)[N]) {
    return destinationDisplayName(field, N);
}

bool isEmptyDestination(const DestinationEntry& entry);
// The slot after the last used one, or kDestinationSlots when the table is full.
int nextDestinationSlot(const DestinationEntry (&table)[kDestinationSlots]);
// Removes one slot of a table: the later entries move up and their numbers drop by one.
void removeDestinationSlot(DestinationEntry (&table)[kDestinationSlots], int slot);
// True when either table holds the name (at most 30 characters of it), without regard to case.
bool destinationNameUsed(const PreferenceRecord& record, const std::string& name);

}  // namespace pellux
