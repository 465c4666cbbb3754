/*
 * Works out from a scanner's DiscoveryRecord which scan areas, image types, resolutions, file
 * types and brightness profile 0 of a PreferenceRecord may use, and moves those settings to the
 * nearest allowed value. The list builders read only capability masks and exception flags and
 * return items with a selection and an enabled state. normaliseCurrent runs them in a fixed order,
 * composition and compression first, because the area, resolution and file type lists each depend
 * on the settled compression.
 */
#include "scan_choices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pellux {

namespace {

// The fixed sizes in the order the scan area list offers them.
constexpr PaperCode kListedSizes[] = {
    PaperCode::Letter, PaperCode::Ledger, PaperCode::Legal, PaperCode::Statement, PaperCode::A3,
    PaperCode::A4,     PaperCode::A5,     PaperCode::B4,    PaperCode::B5,
};

bool isBilevel(uint32_t composition) {
    return composition == composition::kBlackWhite || composition == composition::kHalftone;
}

bool isBilevelCompression(uint32_t c) {
    return c == compression::kMH || c == compression::kMR || c == compression::kMMR;
}

bool contains(const std::vector<int32_t>& codes, int32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// Each converted limit is widened by 5, so scanAreaList keeps a paper size up to 5 mm larger than
// the converted capability.
MaxArea maxArea(const DiscoveryRecord& caps) {
    return {capabilityToMm(caps.maxWidth) + 5, capabilityToMm(caps.maxHeight) + 5};
}

ScanAreaList scanAreaList(const DiscoveryRecord& caps, uint32_t compression) {
    ScanAreaList list;
    // A scanner that sets the size itself gets a one-item list with only AtScanner; the combo
    // stays enabled and user define stays off.
    if (caps.exceptionFlags & exception_flags::kPaperSizeAtScanner) {
        list.codes.push_back(int32_t(PaperCode::AtScanner));
        return list;
    }
    const uint32_t detect = caps.paperDetectModes;
    // AtScanner is listed only when both automatic and manual detection are offered; with none of
    // the three detect bits the list is empty.
    if ((detect & detect_mode::kAuto) && (detect & detect_mode::kManual))
        list.codes.push_back(int32_t(PaperCode::AtScanner));
    if (detect & detect_mode::kAuto)
        list.codes.push_back(int32_t(PaperCode::AutoDetect));
    if (detect & detect_mode::kManual)
        list.codes.push_back(int32_t(PaperCode::Manual));
    if (detect & detect_mode::kFixedSize) {
        const MaxArea max = maxArea(caps);
        for (PaperCode code : kListedSizes) {
            // The optional from paperSize is dereferenced unchecked, so each entry of kListedSizes
            // needs a known size; a size is kept only if both width and height fit.
            const PaperSize size = *paperSize(int32_t(code));
            if (max.height >= size.height && max.width >= size.width)
                list.codes.push_back(int32_t(code));
        }
        // UserDefined always ends the fixed-size part, so codes is non-empty before front() below.
        list.codes.push_back(int32_t(PaperCode::UserDefined));
        list.userDefineEnabled = true;
        // Under the bilevel rule the combo and user define are disabled, and the first code is
        // forced only if it is AtScanner, AutoDetect, Manual or Letter; with Statement first,
        // forcedCode stays empty.
        if ((caps.exceptionFlags & page_exception::kBilevelAreaFixed) &&
            isBilevelCompression(compression)) {
            list.comboEnabled = false;
            list.userDefineEnabled = false;
            const int32_t first = list.codes.front();
            if (first == int32_t(PaperCode::AtScanner) || first == int32_t(PaperCode::AutoDetect) ||
                first == int32_t(PaperCode::Manual) || first == int32_t(PaperCode::Letter))
                list.forcedCode = first;
        }
    }
    return list;
}

std::vector<uint32_t> imageTypes(const DiscoveryRecord& caps) {
    std::vector<uint32_t> types;
    for (uint32_t c : kCompositionOrder) {
        if (caps.compositions & c)
            types.push_back(c);
    }
    return types;
}

ItemList resolutionList(const DiscoveryRecord& caps, uint32_t composition, uint32_t compression,
                        uint16_t want) {
    ItemList list;
    if ((caps.exceptionFlags & page_exception::kJpegAt200) && compression == compression::kJpeg) {
        list.values = {kJpegFixedDpi};
        list.selected = 0;
        list.enabled = false;
        return list;
    }
    // Only resolutions offered in both directions count, as the X and Y masks are intersected.
    const uint32_t mask = isBilevel(composition)
                              ? (caps.bwXResolutionFlags & caps.bwYResolutionFlags)
                              : (caps.xResolutionFlags & caps.yResolutionFlags);
    uint32_t bestDistance = UINT32_MAX;
    for (const ResolutionBit& r : kResolutions) {
        if (!(mask & r.bit))
            continue;
        // Example: with 200 and 300 offered and want 250, both are 50 away; 200 comes first and
        // 300 is not strictly nearer, so index 0 stays selected.
        const uint32_t distance = uint32_t(std::abs(int(r.dpi) - int(want)));
        // Ascending order, so a strict comparison keeps the lower of two equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            list.selected = int(list.values.size());
        }
        list.values.push_back(r.dpi);
    }
    list.enabled = !list.values.empty();
    return list;
}

ItemList fileTypeList(const DiscoveryRecord& caps, uint32_t compression, uint32_t want) {
    ItemList list;
    std::vector<uint32_t> candidates;
    // Any other compression leaves no candidates: the list is empty, selected stays -1 and the
    // list is disabled.
    if (compression == compression::kNone)
        candidates = {filetype::kBmp, filetype::kTiff, filetype::kPdf};
    else if (isBilevelCompression(compression))
        candidates = {filetype::kTiff, filetype::kPdf};
    else if (compression == compression::kJpeg)
        candidates = {filetype::kJpeg};
    for (uint32_t t : candidates) {
        if (caps.fileTypes & t)
            list.values.push_back(t);
    }
    if (!list.values.empty()) {
        auto it = std::find(list.values.begin(), list.values.end(), want);
        list.selected = it == list.values.end() ? 0 : int(it - list.values.begin());
    }
    // Enabled only with a real choice: MMR with a scanner offering only TIFF gives values {TIFF},
    // selected 0, disabled.
    list.enabled = list.values.size() > 1;
    return list;
}

BrightnessState brightnessState(const DiscoveryRecord& caps, uint32_t composition, uint8_t stored) {
    // Colour scans without the kColorBrightness flag are pinned to 128 and disabled;
    // normaliseCurrent writes that 128 over the stored value.
    if (composition == composition::kColor &&
        !(caps.exceptionFlags & page_exception::kColorBrightness))
        return {kDefaultBrightness, false};
    return {stored, true};
}

void chooseScanArea(PreferenceRecord& record, int32_t code) {
    ProfileBlock& current = record.profiles[0];
    ClientPrefBlock& s = current.settings;
    // paperCode is set before the switch, so a code with no known size changes only the code and
    // leaves mode and area as they were.
    current.paperCode = code;
    switch (PaperCode(code)) {
        case PaperCode::AtScanner:
        case PaperCode::AutoDetect:
        case PaperCode::Manual:
            s.paperDetectMode = code == int32_t(PaperCode::AtScanner)    ? detect_mode::kAtScanner
                                : code == int32_t(PaperCode::AutoDetect) ? detect_mode::kAuto
                                                                         : detect_mode::kManual;
            s.x1 = s.y1 = s.x2 = s.y2 = 0;
            return;
        case PaperCode::UserDefined:
            s.paperDetectMode = detect_mode::kFixedSize;
            s.x1 = record.maxX1;
            s.y1 = record.maxY1;
            s.x2 = record.maxX2;
            s.y2 = record.maxY2;
            return;
        default:
            break;
    }
    if (auto size = paperSize(code)) {
        s.paperDetectMode = detect_mode::kFixedSize;
        s.x1 = kPaperMargin;
        s.y1 = kPaperMargin;
        // The far corner is the size minus 3.3, computed in double and narrowed to float; a width
        // of 210 gives x2 = 206.7.
        s.x2 = float(double(size->width) - 3.3);
        s.y2 = float(double(size->height) - 3.3);
    }
}

bool normaliseCurrent(PreferenceRecord& record, const DiscoveryRecord& caps) {
    const ProfileBlock before = record.profiles[0];
    ClientPrefBlock& s = record.profiles[0].settings;

    // Without anything on offer there is no nearer choice: such a record stays as it is.
    const std::vector<uint32_t> types = imageTypes(caps);
    const bool offered = std::find(types.begin(), types.end(), s.composition) != types.end();
    // A composition not offered becomes the first offered one with a freshly chosen compression; a
    // kept composition gets a new compression only when its current one is neither none nor among
    // the scanner's compressions.
    if (!types.empty() && !offered) {
        s.composition = types.front();
        s.compression = chooseCompression(s.composition, caps.compressions, caps.exceptionFlags);
    } else if (offered && s.compression != compression::kNone &&
               !(caps.compressions & s.compression)) {
        s.compression = chooseCompression(s.composition, caps.compressions, caps.exceptionFlags);
    }

    const ScanAreaList areas = scanAreaList(caps, s.compression);
    int32_t code = record.profiles[0].paperCode;
    if (areas.forcedCode)
        code = *areas.forcedCode;
    else if (!areas.codes.empty() && !contains(areas.codes, code))
        code = areas.codes.front();
    // chooseScanArea runs only when the code changes, so a kept code keeps its stored coordinates.
    if (code != record.profiles[0].paperCode)
        chooseScanArea(record, code);

    // xResolution is the target and both directions get the nearest offered dpi; an empty list
    // leaves both unchanged.
    const ItemList dpi = resolutionList(caps, s.composition, s.compression, s.xResolution);
    if (dpi.selected >= 0)
        s.xResolution = s.yResolution = uint16_t(dpi.values[size_t(dpi.selected)]);

    const ItemList files = fileTypeList(caps, s.compression, s.fileType);
    if (files.selected >= 0)
        s.fileType = files.values[size_t(files.selected)];

    s.brightness = brightnessState(caps, s.composition, s.brightness).value;
    return std::memcmp(&before, &record.profiles[0], sizeof before) != 0;
}

void chooseImageType(PreferenceRecord& record, const DiscoveryRecord& caps, uint32_t composition) {
    ClientPrefBlock& s = record.profiles[0].settings;
    s.composition = composition;
    // File type, area, resolution and brightness follow from normaliseCurrent, whose result is not
    // needed here; a composition the scanner does not offer is replaced there by the first offered
    // one.
    s.compression = chooseCompression(composition, caps.compressions, caps.exceptionFlags);
    normaliseCurrent(record, caps);
}

}  // namespace pellux
