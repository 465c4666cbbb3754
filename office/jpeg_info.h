#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellux::office {

// What a page needs from its JPEG header: the pixel size and the physical shape of a pixel.
struct JpegInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    // Pixel densities from the JFIF header; equal when the file does not say.
    uint32_t xDensity = 1;
    uint32_t yDensity = 1;

    // Width over height of the page as printed, so that a scan made with different
    // horizontal and vertical resolutions keeps its real shape.
    double aspect() const { return (double(width) / xDensity) / (double(height) / yDensity); }
};

// Reads the header of a baseline or progressive JPEG file up to its frame header. Anything
// that is not a JPEG with a nonzero size gives nothing.
std::optional<JpegInfo> readJpegInfo(const std::string& path);

}  // namespace pellux::office
