#pragma once

// Scan setting codes and rules that the entity (default preferences) and the user interface
// (the preference pages) share: the paper table, the resolution capability bits and the
// compression that goes with a composition.

#include <cstdint>
#include <optional>

namespace pellux {

// Paper codes of a profile and a destination entry.
enum class PaperCode : int32_t {
    A4 = 0,
    Letter = 1,
    Legal = 2,
    A3 = 3,
    A5 = 4,
    B4 = 5,
    B5 = 6,
    Ledger = 7,
    Statement = 8,
    UserDefined = 9,  // the record's user-defined area; a new record's maximum area
    AutoDetect = 10,
    Manual = 11,
    AtScanner = 12,
};

// Paper-size-detect modes: the mode of a profile, and the bits a scanner offers.
namespace detect_mode {
constexpr uint32_t kAtScanner = 0;
constexpr uint32_t kAuto = 1;
constexpr uint32_t kManual = 2;
constexpr uint32_t kFixedSize = 4;
}  // namespace detect_mode

struct PaperSize {
    PaperCode code;
    uint32_t width;  // millimetres
    uint32_t height;
};

// The fixed sizes, codes 0 to 8.
inline constexpr PaperSize kPaperSizes[] = {
    {PaperCode::A4, 210, 297}, {PaperCode::Letter, 215, 279}, {PaperCode::Legal, 215, 355},
    {PaperCode::A3, 297, 420}, {PaperCode::A5, 148, 210},     {PaperCode::B4, 257, 364},
    {PaperCode::B5, 182, 257}, {PaperCode::Ledger, 279, 431}, {PaperCode::Statement, 139, 215},
};

// The size of a fixed paper code; none for 9 to 12 and unknown codes.
std::optional<PaperSize> paperSize(int32_t code);

// The margin a fixed size keeps on every side of its scan area, in millimetres.
constexpr float kPaperMargin = 3.3f;

// A capability length in 1/1200 inch as whole millimetres (each division truncates).
uint32_t capabilityToMm(uint32_t length);

// Resolution capability bits of a DiscoveryRecord, in ascending order of their dpi.
namespace resolution_bits {
constexpr uint32_t k75 = 0x1;
constexpr uint32_t k100 = 0x2;
constexpr uint32_t k150 = 0x4;
constexpr uint32_t k200 = 0x8;
constexpr uint32_t k300 = 0x10;
constexpr uint32_t k400 = 0x20;
constexpr uint32_t k600 = 0x40;
constexpr uint32_t k1200 = 0x80;
constexpr uint32_t k2400 = 0x100;
}  // namespace resolution_bits

struct ResolutionBit {
    uint32_t bit;
    uint16_t dpi;
};
inline constexpr ResolutionBit kResolutions[] = {
    {resolution_bits::k75, 75},   {resolution_bits::k100, 100},   {resolution_bits::k150, 150},
    {resolution_bits::k200, 200}, {resolution_bits::k300, 300},   {resolution_bits::k400, 400},
    {resolution_bits::k600, 600}, {resolution_bits::k1200, 1200}, {resolution_bits::k2400, 2400},
};

// The first of black and white, halftone, grayscale and colour set in the bits; 0 if none.
uint32_t firstComposition(uint32_t compositionBits);

// The compression a composition is scanned with, from the compressions on offer (the
// scanner's, or a destination's mask) and the scanner's exception flags.
uint32_t chooseCompression(uint32_t composition, uint32_t compressionBits, uint32_t exceptionBits);

}  // namespace pellux
