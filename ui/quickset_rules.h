#pragma once

// The rules of the Preference page (quick sets) and its Set paper size dialog, apart from any
// widget: which items each combo box offers, what a choice does to the page's copy of the
// preference record, and what Save and Delete do to the quick-set slots.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/scan_settings.h"

namespace pellux {

// Exception flags only this page reads.
namespace page_exception {
constexpr uint32_t kBilevelAreaFixed = 0x01;  // compressed black and white: no area choice
constexpr uint32_t kJpegAt200 = 0x02;         // JPEG scans only at 200 dpi
constexpr uint32_t kColorBrightness = 0x20;   // colour scans may change the brightness
}  // namespace page_exception

// Quick-set slots are profile blocks 1 (the default) to 11.
constexpr int kFirstSlot = 1;
constexpr int kLastSlot = kProfileCount - 1;
constexpr size_t kQuickSetNameMax = 30;    // typed names
constexpr size_t kQuickSetNameBytes = 31;  // stored names, zero-filled
constexpr uint8_t kDefaultBrightness = 128;
constexpr uint32_t kMinPaperMm = 10;
constexpr uint16_t kJpegFixedDpi = 200;

// The scanner's maximum scan area in whole millimetres, 5 mm added as the page has it.
struct MaxArea {
    uint32_t width;
    uint32_t height;
};
MaxArea maxArea(const DiscoveryRecord& caps);

struct ScanAreaList {
    std::vector<int32_t> codes;  // paper codes in list order
    bool comboEnabled = true;
    bool userDefineEnabled = false;
    // The code the current paper code must become under the bilevel rule, if any.
    std::optional<int32_t> forcedCode;
};
ScanAreaList scanAreaList(const DiscoveryRecord& caps, uint32_t compression);

struct ItemList {
    std::vector<uint32_t> values;  // codes, or dpi for the resolution list
    int selected = -1;             // index into values, -1 when the list is empty
    bool enabled = true;
};

// Image compositions the scanner offers, in the page's order.
std::vector<uint32_t> imageTypes(const DiscoveryRecord& caps);
// Resolutions in ascending dpi; the selection is the one nearest to want (ties to the lower).
ItemList resolutionList(const DiscoveryRecord& caps, uint32_t composition, uint32_t compression,
                        uint16_t want);
// File types for the compression; the selection is want when listed, else the first.
ItemList fileTypeList(const DiscoveryRecord& caps, uint32_t compression, uint32_t want);

// 0 below 300 dpi, 1 for 300-599, 2 for 600 and above.
int resolutionClass(uint16_t dpi);
// The image-type picture for a composition and resolution: 0..11, -1 for an unknown composition.
int imageTypeIcon(uint32_t composition, uint16_t dpi);

struct BrightnessState {
    uint8_t value;
    bool enabled;
};
BrightnessState brightnessState(const DiscoveryRecord& caps, uint32_t composition, uint8_t stored);

// Choosing a scan area: the paper code, detect mode and area of the current settings.
void chooseScanArea(PreferenceRecord& record, int32_t code);

// Brings the current settings (profile 0) into line with what the scanner offers: each value
// the scanner no longer allows becomes the nearest valid one, as the page shows it. Run when
// the page opens and after every change; returns true when anything changed.
bool normaliseCurrent(PreferenceRecord& record, const DiscoveryRecord& caps);

// Choosing an image type: composition, then compression, file type, area and resolution.
void chooseImageType(PreferenceRecord& record, const DiscoveryRecord& caps, uint32_t composition);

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
