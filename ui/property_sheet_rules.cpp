/*
 * Builds the property sheet's display texts from a scanner's discovery record, filters the name
 * edits, checks device names against the device list and merges the pages' values into a new
 * device record. maxResolution turns the resolution flag words into the highest table entry, and
 * descriptionText builds on it. collectDevice works on a copy of the stored record and uses
 * nameTaken and writeField to fill the fixed-width text fields. It reports whether any byte
 * changed, so the caller can tell an edit that changed nothing from one that did.
 */
#include "property_sheet_rules.h"

#include <bit>
#include <cstring>

#include <QString>

namespace pellux {

namespace {

// When the exception bit is set, both resolution words are replaced by 0x08, so only bit 3 (200 in
// kResolutionTable) counts for colour.
constexpr uint32_t kFixedColourFlags = 0x02;  // exception bit: colour at 200 dpi only
constexpr uint32_t kColourFlagsWhenFixed = 0x08;
constexpr uint32_t kDuplexBits = 0x0C;
// Any of bits 1..3 counts as an ADF, so a scanner type with a duplex bit (0x04 or 0x08) also shows
// ADF as available.
constexpr uint32_t kAdfBits = 0x0E;
constexpr uint32_t kPaperDetectBit = 0x01;
constexpr const char* kRefusedCharacters = "|]\\[?><=;:/,+*\"";

bool hasRefusedCharacter(const std::string& s) {
    return s.find_first_of(kRefusedCharacters) != std::string::npos;
}

// Both texts are decoded from UTF-8 and compared with Qt's Unicode case folding, so non-ASCII
// letters also match regardless of case.
bool equalNoCase(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Writes a text into a fixed field of width bytes, zero-filled; a text that does not fit is cut
// at a character boundary. Bytes of the field beyond width are left as they are.
void writeField(char* field, size_t width, const std::string& s) {
    size_t n = std::min(s.size(), width);
    // Example: width 4 and "abcé" (5 bytes, é as 0xC3 0xA9) gives n = 4; s[4] is a continuation
    // byte, so n drops to 3 and "abc" is written. When the text fits, n equals s.size() and the
    // loop does not run.
    while (n > 0 && n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80)
        --n;  // do not end inside a UTF-8 sequence
    std::memset(field, 0, width);
    std::memcpy(field, s.data(), n);
}

}  // namespace

MaxResolution maxResolution(const DiscoveryRecord& caps) {
    uint32_t x = caps.xResolutionFlags;
    uint32_t y = caps.yResolutionFlags;
    // A cap is applied only to the colour words; the black-and-white words still count below.
    if (caps.exceptionFlags & kFixedColourFlags)
        x = y = kColourFlagsWhenFixed;
    const uint32_t mask = (x & y) | (caps.bwXResolutionFlags & caps.bwYResolutionFlags);
    // Example: x = 0x1F and y = 0x0F with no black-and-white bits gives mask 0x0F; countl_zero is
    // 28, so highest is 3 and dpi is 200. A zero mask keeps index 0, which is 75 dpi.
    const int highest = mask == 0 ? 0 : 31 - std::countl_zero(mask);
    MaxResolution result;
    // A bit at 9 or above has no table entry, so the top entry (2400) is used and beyondTable
    // flags the cap.
    if (highest >= int(kResolutionTable.size())) {
        result.dpi = kResolutionTable.back();
        result.beyondTable = true;
    } else {
        result.dpi = kResolutionTable[size_t(highest)];
    }
    return result;
}

std::string descriptionText(const DiscoveryRecord& caps, const GeneralPageTexts& t) {
    // Every line starts with a blank; the dpi text follows the number directly, e.g. " Maximum
    // Resolution: 600dpi\r\n".
    std::string text =
        " " + t.maxResolution + ": " + std::to_string(maxResolution(caps).dpi) + t.dpi + "\r\n";
    const struct {
        uint32_t bit;
        const std::string& label;
    } modes[] = {{composition::kBlackWhite, t.bwScan},
                 {composition::kHalftone, t.halftoneScan},
                 {composition::kGray, t.grayScan},
                 {composition::kColor, t.colorScan}};
    // Compositions are listed in this fixed order, whatever order the bits have.
    for (const auto& mode : modes) {
        if (caps.compositions & mode.bit)
            text += " " + mode.label + " " + t.available + "\r\n";
    }
    return text;
}

std::array<std::string, 3> featureLines(const DiscoveryRecord& caps, const GeneralPageTexts& t) {
    auto line = [&t](const std::string& label, bool available) {
        return label + " " + (available ? t.available : t.notAvailable);
    };
    return {line(t.duplex, caps.scannerType & kDuplexBits),
            line(t.adf, caps.scannerType & kAdfBits),
            line(t.autoDetect, caps.paperDetectModes & kPaperDetectBit)};
}

std::string modelText(const DiscoveryRecord& caps, const GeneralPageTexts& t) {
    return fieldText(caps.modelName, sizeof caps.modelName) + "\r\n" + t.firmwareLabel + ": " +
           fieldText(caps.firmwareVersion, sizeof caps.firmwareVersion);
}

std::string pinText(int32_t pin) {
    if (pin == -1)
        return {};
    char text[16];
    // The precision pads with zeros only: 42 gives "0042", while 12345 keeps all five digits.
    std::snprintf(text, sizeof text, "%.4d", pin);  // at least four digits, zeros in front
    return text;
}

EditResult filterDeviceName(const std::string& previous, const std::string& proposed) {
    // The byte limit is checked before blanks are trimmed, and a refused edit hands back the
    // previous text unchanged.
    if (proposed.size() > kNameBytes || hasRefusedCharacter(proposed))
        return {previous, true};
    const size_t first = proposed.find_first_not_of(' ');
    // Only leading spaces are removed; an all-blank name becomes empty, and trailing blanks stay.
    return {first == std::string::npos ? std::string() : proposed.substr(first), false};
}

EditResult filterFileName(const std::string& previous, const std::string& proposed) {
    if (proposed.size() > kFileNameBytes || hasRefusedCharacter(proposed))
        return {previous, true};
    return {proposed, false};
}

bool nameTaken(const std::string& name, const std::string& storedName,
               const std::vector<DeviceRecord>& devices) {
    // Keeping one's own stored name, even with other case, is never a clash.
    if (equalNoCase(name, storedName))
        return false;
    for (const auto& device : devices) {
        if (equalNoCase(name, fieldText(device.name, sizeof device.name)))
            return true;
    }
    return false;
}

std::string schemeLabel(const std::string& text) {
    std::string label = text;
    for (char& c : label) {
        if (c == '\\')
            c = '/';
    }
    return label;
}

std::string folderWithSlash(std::string folder) {
    // An empty folder becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool folderFits(const std::string& folder) {
    // Strictly less than the field width leaves one byte for the terminator, so at most 255 bytes
    // fit.
    return folder.size() < kSavePathBytes;
}

std::string unusableFolderMessage(const std::string& folder, const AdvancedPageTexts& t) {
    return t.unusableFolder1 + "\"" + folder + "\".\n" + t.unusableFolder2;
}

CollectResult collectDevice(const DeviceRecord& copy, const PageValues& values,
                            const std::vector<DeviceRecord>& devices) {
    CollectResult result;
    result.record = copy;
    DeviceRecord& r = result.record;

    const std::string stored = fieldText(copy.name, sizeof copy.name);
    std::string name = values.name;
    // An empty or taken name leaves the stored name bytes untouched; a taken name sets both flags.
    if (name.empty()) {
        result.nameKept = true;
    } else if (nameTaken(name, stored, devices)) {
        result.nameTaken = result.nameKept = true;
    }
    if (!result.nameKept)
        writeField(r.name, kNameBytes, name);

    // Empty texts keep what is stored.
    if (!values.fileName.empty())
        writeField(r.filePrefix, kFileNameBytes, values.fileName);
    // A folder too long for the field is skipped without a flag, and the stored folder stays.
    if (!values.savePath.empty() && folderFits(values.savePath))
        writeField(r.saveFolder, kSavePathBytes, values.savePath);
    // Any other scheme value, such as -1 when no radio is checked, leaves the stored byte.
    if (values.scheme == 0 || values.scheme == 1)
        r.namingScheme = uint8_t(values.scheme);
    // A stored "on" other than 1 stays as it is while the box stays checked.
    if (values.sendImmediately != (copy.openAfterScan != 0))
        r.openAfterScan = values.sendImmediately ? 1 : 0;
    // Only bits 0..4 of the byte come from the page; its other bits keep their stored values.
    auto* alarm = reinterpret_cast<uint8_t*>(&r.constant18);
    *alarm = uint8_t((*alarm & ~kAlarmBits) | (values.alarmFlags & kAlarmBits));

    // The whole record is compared byte by byte with the copy, so the result reports any edit
    // above.
    result.changed = std::memcmp(&r, &copy, sizeof r) != 0;
    return result;
}

SheetGeometry sheetGeometry(bool destinationPage) {
    // The destination page adds 70 to the width, the height, each button's x and the button row:
    // 432×480 with buttons at y 421 becomes 502×550 with buttons at y 491.
    const int grow = destinationPage ? 70 : 0;
    const int y = 421 + grow;
    return {432 + grow,
            480 + grow,
            {143 + grow, y, 88, 24},
            {238 + grow, y, 88, 24},
            {332 + grow, y, 88, 24}};
}

bool hasDestinationPage(const DeviceRecord& device) {
    return (device.discovery.exceptionFlags & exception_flags::kPropertySheetFlag) != 0;
}

}  // namespace pellux
