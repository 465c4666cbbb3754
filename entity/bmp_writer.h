#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellux {

// One page of raw rows as the scanner sent them, top row first, each row (width × bits +
// 7) / 8 bytes.
struct BmpPage {
    std::span<const uint8_t> data;
    uint32_t width = 0;
    uint32_t lines = 0;
    uint32_t bitsPerPixel = 0;  // 1, 8 or 24
    uint16_t xResolution = 0;   // dots per inch
};

// Writes one page as an uncompressed Windows bitmap with its rows bottom-up. The whole
// page must be at hand: the last row received is the first one in the file.
class BmpWriter {
public:
    // True when the page file was written in full. Data shorter than the page's rows, or a
    // size the header cannot hold, writes no file; an unsupported bit count leaves the
    // created file empty. A failed write puts the system's reason (errno) into error.
    static bool write(const std::string& path, const BmpPage& page, int* error = nullptr);
};

}  // namespace pellux
