#pragma once

// The rules of the Preference page (quick sets) and its Set paper size dialog, apart from any
// widget: which items each combo box offers, what a choice does to the page's copy of the
// preference record, and what Save and Delete do to the quick-set slots.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/scan_choices.h"

namespace pellux {

// Quick-set slots are profile blocks 1 (the default) to 11.
constexpr int kFirstSlot = 1;
constexpr int kLastSlot = kProfileCount - 1;
constexpr size_t kQuickSetNameMax = 30;    // typed names
constexpr size_t kQuickSetNameBytes = 31;  // stored names, zero-filled
constexpr uint32_t kMinPaperMm = 10;

// 0 below 300 dpi, 1 for 300-599, 2 for 600 and above.
int resolutionClass(uint16_t dpi);
// The image-type picture for a composition and resolution: 0..11, -1 for an unknown composition.
int imageTypeIcon(uint32_t composition, uint16_t dpi);

// Quick sets.
bool slotEmpty(const ProfileBlock& block);
// Equal when the scan settings match: the first value, the name, the four area values and the
// panel's destination data (application list, reservation, destination field) do not count.
bool slotsEqual(const ProfileBlock& a, const ProfileBlock& b);
// The used slots: from the first up to the first empty one.
int usedSlots(const PreferenceRecord& record);
std::string slotName(const ProfileBlock& block);
// The slot (1..11) the current settings equal, or -1.
int matchingSlot(const PreferenceRecord& record);
// "Untitled", or "Untitled" and the first number that no slot uses as its name.
std::string untitledName(const PreferenceRecord& record, const std::string& untitled);
// A typed name is put back when it starts with a blank, when the settings equal a slot, or when
// it is longer than 30 characters.
bool typingAccepted(const std::string& text, bool settingsEqualSlot);

// Copies a slot into the current settings; the panel's destination data stays.
void chooseSlot(PreferenceRecord& record, int slot);

enum class SaveOutcome { Saved, SlotsFull, NameEmpty, NameTaken };
struct SaveResult {
    SaveOutcome outcome;
    int slot = -1;
};
SaveResult saveQuickSet(PreferenceRecord& record, const std::string& typedName);

// Removes the slot equal to the current settings (never the default) and makes the default the
// current settings; returns false when there was nothing to delete.
bool deleteQuickSet(PreferenceRecord& record);

// Set paper size dialog.
struct PaperSizeValues {
    uint32_t width;
    uint32_t height;
};
// The user-defined area's size, rounded to whole millimetres as the dialog shows it.
PaperSizeValues userDefinedSize(const PreferenceRecord& record);
// A field left with a typed value: above the maximum becomes the maximum; below the smallest
// size (or empty) becomes the smallest.
uint32_t clampTypedSize(const std::string& digits, uint32_t maximum);
// A spin button press from value by steps, kept within 10 and the maximum.
uint32_t stepSize(uint32_t value, int steps, uint32_t maximum);
// OK: x2 = x1 + width and y2 = y1 + height; true when any area value changed.
bool applyUserDefinedSize(PreferenceRecord& record, PaperSizeValues size);

}  // namespace pellux
