#pragma once

// A scanner's capabilities and a preference record as registration makes them, for the tests
// of the scan choices and of the pages built on them.

#include <cstring>
#include <memory>

#include "common/records.h"
#include "common/scan_settings.h"

namespace pellux {

// Millimetres as the 1/1200-inch capability that truncates back to exactly mm.
inline uint32_t capFromMm(uint32_t mm) {
    return (mm * 12000 + 253) / 254;
}

inline DiscoveryRecord caps(uint32_t compositions = 0x4B, uint32_t compressions = 0x2A,
                            uint32_t fileTypes = 0x0F) {
    DiscoveryRecord d;
    std::memset(&d, 0, sizeof d);
    d.compositions = compositions;
    d.compressions = compressions;
    d.fileTypes = fileTypes;
    d.xResolutionFlags = d.yResolutionFlags = 0x7F;
    d.bwXResolutionFlags = d.bwYResolutionFlags = 0x7F;
    d.maxWidth = capFromMm(216);
    d.maxHeight = capFromMm(356);
    d.paperDetectModes = detect_mode::kFixedSize;
    return d;
}

inline std::unique_ptr<PreferenceRecord> record() {
    auto r = std::make_unique<PreferenceRecord>();
    std::memset(r.get(), 0, sizeof *r);
    r->maxX1 = r->maxY1 = 3.3f;
    r->maxX2 = 212.7f;
    r->maxY2 = 352.7f;
    ProfileBlock& def = r->profiles[1];
    std::strcpy(def.name, "Default");
    def.paperCode = int32_t(PaperCode::A4);
    def.settings.composition = composition::kBlackWhite;
    def.settings.compression = compression::kMMR;
    def.settings.fileType = filetype::kTiff;
    def.settings.xResolution = def.settings.yResolution = 200;
    def.settings.brightness = 128;
    def.settings.paperDetectMode = detect_mode::kFixedSize;
    r->profiles[0] = def;
    // The panel's list lives only in the current settings, as a new record has it.
    std::strcpy(r->profiles[0].settings.destinations[0], "0My Documents");
    return r;
}

}  // namespace pellux
