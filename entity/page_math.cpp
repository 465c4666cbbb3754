/*
 * Arithmetic behind a scanned page: bits per pixel by composition code, a buffer size with margin
 * for each compression code, the expected data size and progress percentage, how many lines and
 * bytes a page that came in short really holds, a patch for a JPEG's height, and the time stamp
 * and name parts used in file names. Each step is done in 64-bit, and results that would not fit a
 * signed 32-bit value become -1 or fall back to the declared height.
 */
#include "page_math.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace pellux {

namespace {
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

// True when v fits a signed 32-bit integer.
bool fits(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= kMax32;
}
}  // namespace

int32_t bitsPerPixel(uint32_t composition) {
    switch (composition) {
        case 1:
            return 1;
        case 2:
            return 1;
        case 8:
            return 8;
        case 64:
            return 24;
        default:
            // Unknown composition codes give 0, which makes the buffer size 0 and makes pageLines
            // keep the declared height.
            return 0;
    }
}

int32_t pageBufferSize(int32_t w, int32_t h, uint32_t composition, uint32_t compression) {
    // Only the sign matters: one negative dimension gives -1.
    const int64_t area = int64_t(w) * int64_t(h);
    if (area < 0)
        return -1;
    const int64_t t = int64_t(w) * bitsPerPixel(composition);
    int64_t s;
    if (compression == 2 || compression == 4 || compression == 8) {
        // For w=100 at 8 bits (t=800) and h=10, these codes give ((4000/3)/8)*10*2 = 166*20 =
        // 3320; any other code gives ((8800/10)/8)*10 = 110*10 = 1100.
        s = ((5 * t / 3) / 8) * h * 2;
    } else {
        s = ((11 * t / 10) / 8) * h;
    }
    // A size the signed 32-bit arithmetic cannot hold gets no buffer.
    if (!fits(s) || !fits(t) || !fits(11 * t) || !fits(5 * t))
        return -1;
    return int32_t(s);
}

int32_t expectedSize(int32_t s, uint32_t compression) {
    switch (compression) {
        case 1:
            // Undoes the 11/10 margin of pageBufferSize: s=1100 gives 100*10 = 1000.
            return (s / 11) * 10;
        case 2:
            return s / 8;
        case 4:
            return s / 9;
        case 8:
        case 16:
            return s / 10;
        case 32:
            return s / 18;
        default:
            return -1;
    }
}

int32_t pageProgress(int64_t received, int32_t expected) {
    // An expected size under 100 gives step 0 and so -1 (no progress); with 1000 the step is 10,
    // so 995 bytes give 99 and 2000 are held at 99.
    const int32_t step = expected / 100;
    if (step == 0)
        return -1;
    int64_t p = received / step;
    if (p > 99)
        p = 99;
    if (p < -1)
        p = -1;
    return int32_t(p);
}

int32_t pageLines(int32_t w, int32_t h, uint32_t composition, uint32_t compression,
                  int64_t position, int32_t s) {
    if (w <= 0)
        return -1;
    if (compression != 1)
        return h;
    // For w=100 at 1 bit the row is 13 bytes; with h=20, 130 bytes received give 10 lines, and
    // exactly 260 keep 20.
    const int64_t received = position < s ? position : s;
    const int64_t row = (int64_t(w) * bitsPerPixel(composition) + 7) / 8;
    if (row == 0)
        return h;  // no bits per pixel: nothing to cut by
    if (received != int64_t(h) * row) {
        int64_t lines = received / row;
        return fits(lines) ? int32_t(lines) : h;
    }
    return h;
}

int64_t pageDataLength(int32_t w, int32_t lines, uint32_t composition, uint32_t compression,
                       int64_t position, int32_t s) {
    const int64_t held = position < s ? position : s;
    if (held <= 0)
        return 0;
    if (compression == 1) {
        const int64_t row = (int64_t(bitsPerPixel(composition)) * w + 7) / 8;
        if (row <= 0 || lines <= 0)
            return 0;
        // Never more than the buffer holds, whatever the page declared.
        if (row > held / lines)
            return (held / row) * row;
        return row * lines;
    }
    return held;
}

bool pageIsWritten(int32_t w, int32_t lines, uint32_t composition, uint32_t compression,
                   uint16_t planar, int32_t s) {
    if (w <= 0)
        return false;
    // False only for composition 64 with another compression and planar 0 whose buffer is smaller
    // than 3 bytes per pixel: w=100 and 10 lines need s of at least 3000.
    return composition != 64 || compression == 32 || planar != 0 ||
           int64_t(s) >= 3 * int64_t(w) * int64_t(lines);
}

void fixJpegHeight(uint8_t* data, size_t n, int32_t lines) {
    for (size_t i = 0; i + 1 < n; ++i) {
        // 0xFF 0xC0 is the JPEG SOF0 marker; after its two-byte length and one precision byte,
        // bytes 5 and 6 hold the height, big-endian: 600 lines give 0x02, 0x58. Only the first
        // marker is changed, and only the low 16 bits of lines fit.
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            // The header may be cut short by the end of the received data.
            if (i + 5 < n)
                data[i + 5] = uint8_t((uint32_t(lines) >> 8) & 0xFF);
            if (i + 6 < n)
                data[i + 6] = uint8_t(uint32_t(lines) & 0xFF);
            return;
        }
    }
}

std::string timeStamp(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // Fourteen digits of local time, year to second, with no separators.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string safeNamePart(const std::string& part) {
    std::string out = part;
    for (char& c : out) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    // A part of dots only, such as "." or "..", becomes "_"; an empty part stays empty.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
        out = "_";
    return out;
}

}  // namespace pellux
