/*
 * Writes one page as an uncompressed bitmap. It checks the data and sizes, opens the file through
 * FileSink, and writes the file header, the info header and a palette for 1- and 8-bit pages. It
 * then writes every row from last to first, each padded to a multiple of four bytes.
 */
#include "entity/bmp_writer.h"

#include <vector>

#include "entity/file_sink.h"

namespace pellux {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kGrayStep = 0x010101;

// 1-bit rows take index 0 as white, as the scanner's bilevel data does.
std::vector<uint32_t> paletteFor(uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return {kWhite, kBlack};
        case 8: {
            std::vector<uint32_t> ramp(256);
            for (uint32_t i = 0; i < ramp.size(); ++i) {
                ramp[i] = i * kGrayStep;
            }
            return ramp;
        }
        default:
            return {};
    }
}

}  // namespace

bool BmpWriter::write(const std::string& path, const BmpPage& page, int* error) {
    // rowBytes is the packed row as received and stride the row as stored. For example, width 10
    // at 1 bit gives rowBytes 2, stride 4 and 2 padding bytes; width 3 at 24 bits gives 9 and 12.
    const uint64_t rowBytes = (uint64_t(page.width) * page.bitsPerPixel + 7) / 8;
    const uint64_t stride = (uint64_t(page.width) * page.bitsPerPixel + 31) / 32 * 4;
    if (page.data.size() < rowBytes * page.lines) {
        return false;
    }
    const uint64_t imageSize = stride * page.lines;
    // The size check allows for a full 256-entry palette, the largest any page gets, so the real
    // file size written below cannot be larger.
    const uint64_t fileSize = imageSize + 256 * 4 + kInfoHeaderSize + kFileHeaderSize;
    // Width and height are signed 32-bit fields and every size an unsigned 32-bit one.
    if (page.width > uint32_t(INT32_MAX) || page.lines > uint32_t(INT32_MAX) ||
        fileSize > UINT32_MAX) {
        return false;
    }

    FileSink file;
    if (!file.open(path)) {
        if (error != nullptr) {
            *error = file.error();
        }
        return false;
    }
    if (page.bitsPerPixel != 1 && page.bitsPerPixel != 8 && page.bitsPerPixel != 24) {
        file.close();
        return false;
    }
    const std::vector<uint32_t> palette = paletteFor(page.bitsPerPixel);
    const uint32_t paletteSize = uint32_t(palette.size()) * 4;
    // Dots per inch become pixels per metre, truncated: 300 dpi gives 3000000 / 254 = 11811.
    const uint32_t pixelsPerMetre = uint32_t(page.xResolution) * 10000 / 254;

    file.write("BM");
    file.writeLe32(uint32_t(imageSize) + paletteSize + kInfoHeaderSize + kFileHeaderSize);
    file.writeLe16(0);
    file.writeLe16(0);
    // The offset of the first row, right after the headers and the palette.
    file.writeLe32(kInfoHeaderSize + paletteSize + kFileHeaderSize);

    file.writeLe32(kInfoHeaderSize);
    file.writeLe32(page.width);
    file.writeLe32(page.lines);  // positive: the rows run bottom-up
    file.writeLe16(1);
    file.writeLe16(uint16_t(page.bitsPerPixel));
    file.writeLe32(0);  // uncompressed
    file.writeLe32(uint32_t(imageSize));
    file.writeLe32(pixelsPerMetre);
    file.writeLe32(pixelsPerMetre);
    file.writeLe32(0);
    file.writeLe32(0);
    for (uint32_t entry : palette) {
        file.writeLe32(entry);
    }

    const uint8_t padding[4] = {};
    for (uint64_t line = page.lines; line > 0; --line) {
        // Row line - 1 of the data starts at (line - 1) × rowBytes, so the offset is counted from
        // the packed rows, not from the stride.
        file.write(page.data.subspan((line - 1) * rowBytes, rowBytes));
        file.write(padding, stride - rowBytes);
    }
    const bool ok = file.close();
    if (!ok && error != nullptr) {
        *error = file.error();
    }
    return ok;
}

}  // namespace pellux
