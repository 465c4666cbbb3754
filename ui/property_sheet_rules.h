#pragma once

// The rules of the device property sheet and its General, Port and Advanced pages, kept apart
// from the widgets: the description and feature lines, the edit filters, the name check and
// the collect step that turns the pages' values into a new device record.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "ui/device_info.h"
#include "ui/property_sheet_texts.h"

namespace pellux {

// ---- General page -------------------------------------------------------------------------

// The resolutions the capability bits 0..8 stand for.
inline constexpr std::array<int, 9> kResolutionTable = {75,  100, 150,  200, 300,
                                                        400, 600, 1200, 2400};

struct MaxResolution {
    int dpi = 75;
    // The highest offered bit lies above the table; dpi is then the table's highest entry.
    bool beyondTable = false;
};

// The highest resolution a scanner offers in both directions, in colour or in black and white.
MaxResolution maxResolution(const DiscoveryRecord& caps);

// The description box: the maximum resolution line, then one line per image composition the
// scanner offers, each ending in "\r\n".
std::string descriptionText(const DiscoveryRecord& caps, const GeneralPageTexts& texts);

// The three feature lines: duplex, ADF and paper detection, each with its availability.
std::array<std::string, 3> featureLines(const DiscoveryRecord& caps, const GeneralPageTexts& texts);

// Model, then the firmware version on a second line.
std::string modelText(const DiscoveryRecord& caps, const GeneralPageTexts& texts);

// ---- Port page ------------------------------------------------------------------------------

// The PIN as four digits, or empty when none is stored (-1).
std::string pinText(int32_t pin);

// The alarm flags live in the low byte of the word at offset 84; only bits 0..4 have boxes.
inline constexpr uint8_t kAlarmBits = 0x1F;

// ---- Edit filters ---------------------------------------------------------------------------

// Field widths in bytes (the local 8-bit encoding is UTF-8).
inline constexpr size_t kNameBytes = 64;
inline constexpr size_t kFileNameBytes = 64;
inline constexpr size_t kSavePathBytes = 256;

struct EditResult {
    std::string text;
    bool refused = false;  // the previous text was put back
};

// The device name edit: a text over 64 bytes or with one of | ] \ [ ? > = < ; : / , + * "
// is refused; leading blanks are removed.
EditResult filterDeviceName(const std::string& previous, const std::string& proposed);
// The file-name edit: the same limits; leading blanks stay.
EditResult filterFileName(const std::string& previous, const std::string& proposed);

// True when name differs from the stored name (without regard to case) and equals, without
// regard to case, the name of a listed device.
bool nameTaken(const std::string& name, const std::string& storedName,
               const std::vector<DeviceRecord>& devices);

// ---- Advanced page --------------------------------------------------------------------------

// The scheme texts are written with Windows separators; shown with '/'.
std::string schemeLabel(const std::string& text);

// A chosen folder as it is stored: ending in '/'.
std::string folderWithSlash(std::string folder);
// True when the folder fits the save-path field with its terminator.
bool folderFits(const std::string& folderWithSlash);
// "Cannot use the following path: \"<folder>\"." and, on the next line, "Please, choose ...".
std::string unusableFolderMessage(const std::string& folder, const AdvancedPageTexts& texts);

// ---- Collect --------------------------------------------------------------------------------

// What the pages hold when the sheet collects.
struct PageValues {
    std::string name;
    std::string fileName;
    std::string savePath;
    int scheme = -1;  // 0 or 1; -1 when neither radio is checked (the stored byte stays)
    bool sendImmediately = false;
    uint8_t alarmFlags = 0;  // bits 0..4 from the Port page's boxes
};

struct CollectResult {
    DeviceRecord record{};
    bool changed = false;
    bool nameTaken = false;  // the name belongs to another device; the stored one was kept
    bool nameKept = false;   // the stored name was kept (empty or taken)
};

// Builds the new device record from the private copy and the pages' values; changed when it
// differs from the copy in any byte.
CollectResult collectDevice(const DeviceRecord& copy, const PageValues& values,
                            const std::vector<DeviceRecord>& devices);

// ---- Sheet ----------------------------------------------------------------------------------

struct SheetGeometry {
    int width = 0;
    int height = 0;
    ControlRect ok, cancel, apply;
};

// The sheet's size and its buttons, larger with the destination page.
SheetGeometry sheetGeometry(bool destinationPage);

// True when the device's capabilities ask for the destination page instead of the quick sets.
bool hasDestinationPage(const DeviceRecord& device);

}  // namespace pellux
