#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pellux {

// The arithmetic of a received page. Sizes come from the network, so every step is done in
// 64 bits and a result that leaves the signed 32-bit range counts as "no buffer" instead of
// wrapping around.

int32_t bitsPerPixel(uint32_t composition);

// Page buffer size S for a page of w x h pixels; -1 or 0 means no buffer.
int32_t pageBufferSize(int32_t width, int32_t height, uint32_t composition, uint32_t compression);

// Expected data size E, the basis of the progress value; -1 when unknown.
int32_t expectedSize(int32_t bufferSize, uint32_t compression);

// Progress in percent after `received` bytes: -1 when E / 100 is 0, else at most 99.
int32_t pageProgress(int64_t received, int32_t expected);

// Lines written for a page: raw pages are cut to the rows actually received.
int32_t pageLines(int32_t width, int32_t height, uint32_t composition, uint32_t compression,
                  int64_t position, int32_t bufferSize);

// Data length handed to a writer.
int64_t pageDataLength(int32_t width, int32_t lines, uint32_t composition, uint32_t compression,
                       int64_t position, int32_t bufferSize);

// Whether a finished page is written at all.
bool pageIsWritten(int32_t width, int32_t lines, uint32_t composition, uint32_t compression,
                   uint16_t planar, int32_t bufferSize);

// Writes the line count into the first baseline start-of-frame header within the first n
// bytes. Data without such a header is left alone.
void fixJpegHeight(uint8_t* data, size_t n, int32_t lines);

// "%04d%02d%02d%02d%02d%02d" of the local time.
std::string timeStamp(int64_t secondsSinceEpoch);

// A file name part taken from outside (the user's prefix, a destination name from the network)
// never leaves the chosen folder: separators become '_' and a name of only dots becomes '_'.
std::string safeNamePart(const std::string& part);

}  // namespace pellux
