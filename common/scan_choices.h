#pragma once

// What a scanner's capabilities allow for the current scan settings of a preference record:
// the items of each choice and the nearest valid choice for a value the scanner does not
// offer. The Preference page lists and corrects with these; the entity corrects what it
// hands out for a scanner's getclientpref with the same rules.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/records.h"
#include "common/scan_settings.h"

namespace pellux {

// Exception flags the scan choices read.
namespace page_exception {
constexpr uint32_t kBilevelAreaFixed = 0x01;  // compressed black and white: no area choice
constexpr uint32_t kJpegAt200 = 0x02;         // JPEG scans only at 200 dpi
constexpr uint32_t kColorBrightness = 0x20;   // colour scans may change the brightness
}  // namespace page_exception

constexpr uint8_t kDefaultBrightness = 128;
constexpr uint16_t kJpegFixedDpi = 200;

// Compositions in the order the image type list offers them.
inline constexpr uint32_t kCompositionOrder[] = {composition::kBlackWhite, composition::kHalftone,
                                                 composition::kGray, composition::kColor};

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

struct BrightnessState {
    uint8_t value;
    bool enabled;
};
BrightnessState brightnessState(const DiscoveryRecord& caps, uint32_t composition, uint8_t stored);

// Choosing a scan area: the paper code, detect mode and area of the current settings.
void chooseScanArea(PreferenceRecord& record, int32_t code);

// Brings the current settings (profile 0) into line with what the scanner offers: each value
// the scanner no longer allows becomes the nearest valid one. The Preference page runs it when
// the page opens and after every change, and the entity on what a scanner receives; returns
// true when anything changed.
bool normaliseCurrent(PreferenceRecord& record, const DiscoveryRecord& caps);

// Choosing an image type: composition, then compression, file type, area and resolution.
void chooseImageType(PreferenceRecord& record, const DiscoveryRecord& caps, uint32_t composition);

}  // namespace pellux
