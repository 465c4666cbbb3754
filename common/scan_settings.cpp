/*
 * Lookups and conversions over the shared scan setting tables: the fixed size of a paper code, a
 * 1/1200-inch capability length in whole millimetres, and, from capability bit masks, the first
 * offered composition and the compression to scan it with.
 */
#include "scan_settings.h"

#include "common/records.h"

namespace pellux {

std::optional<PaperSize> paperSize(int32_t code) {
    for (const PaperSize& size : kPaperSizes) {
        if (int32_t(size.code) == code)
            return size;
    }
    return std::nullopt;
}

uint32_t capabilityToMm(uint32_t length) {
    // The 64-bit product cannot overflow and dividing last keeps precision: 10200 gives 2590800 /
    // 10 / 1200 = 215, truncated from 215.9.
    return uint32_t(uint64_t(length) * 254 / 10 / 1200);
}

uint32_t firstComposition(uint32_t bits) {
    for (uint32_t c : {composition::kBlackWhite, composition::kHalftone, composition::kGray,
                       composition::kColor}) {
        if (bits & c)
            return c;
    }
    return 0;
}

uint32_t chooseCompression(uint32_t composition, uint32_t compressionBits, uint32_t exceptionBits) {
    switch (composition) {
        case composition::kBlackWhite:
        case composition::kHalftone:
            // The strongest bilevel scheme on offer.
            for (uint32_t c : {compression::kMMR, compression::kMR, compression::kMH}) {
                if (compressionBits & c)
                    return c;
            }
            return compression::kNone;
        case composition::kGray:
            // Only grayscale heeds the uncompressed exception; colour takes JPEG whenever it is
            // offered.
            if (exceptionBits & exception_flags::kGrayUncompressed)
                return compression::kNone;
            return (compressionBits & compression::kJpeg) ? compression::kJpeg : compression::kNone;
        case composition::kColor:
            return (compressionBits & compression::kJpeg) ? compression::kJpeg : compression::kNone;
        default:
            return compression::kNone;
    }
}

}  // namespace pellux
