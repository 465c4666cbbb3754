#include "jpeg_info.h"

#include <cstdio>
#include <memory>

namespace pellux::office {

namespace {

constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kApp0 = 0xE0;
// More segments than any real header holds before its frame; ends a crafted endless file.
constexpr int kMaxSegments = 4096;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Start-of-frame markers carry the image size: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length field.
bool hasNoLength(int marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

std::optional<uint32_t> read16(FILE* f) {
    int hi = std::fgetc(f);
    int lo = std::fgetc(f);
    if (hi == EOF || lo == EOF)
        return std::nullopt;
    return uint32_t(hi << 8 | lo);
}

}  // namespace

std::optional<JpegInfo> readJpegInfo(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    FILE* f = file.get();
    if (!f || std::fgetc(f) != 0xFF || std::fgetc(f) != kSoi)
        return std::nullopt;

    JpegInfo info;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        if (std::fgetc(f) != 0xFF)
            return std::nullopt;
        int marker;
        do {  // any number of fill bytes may precede a marker
            marker = std::fgetc(f);
        } while (marker == 0xFF);
        if (marker == EOF || marker == kEoi || marker == kSos)
            return std::nullopt;
        if (hasNoLength(marker) || marker == kSoi)
            continue;
        auto length = read16(f);
        if (!length || *length < 2)
            return std::nullopt;
        uint32_t rest = *length - 2;

        if (isStartOfFrame(marker)) {
            if (rest < 5 || std::fgetc(f) == EOF)  // sample precision
                return std::nullopt;
            auto height = read16(f);
            auto width = read16(f);
            if (!height || !width || *height == 0 || *width == 0)
                return std::nullopt;
            info.height = *height;
            info.width = *width;
            return info;
        }
        if (marker == kApp0 && rest >= 12) {
            unsigned char jfif[12];
            if (std::fread(jfif, 1, sizeof jfif, f) != sizeof jfif)
                return std::nullopt;
            rest -= sizeof jfif;
            // "JFIF\0", version (2), units (1), X density (2), Y density (2).
            if (std::string(reinterpret_cast<char*>(jfif), 5) == std::string("JFIF", 5)) {
                uint32_t x = uint32_t(jfif[8] << 8 | jfif[9]);
                uint32_t y = uint32_t(jfif[10] << 8 | jfif[11]);
                if (x > 0 && y > 0) {
                    info.xDensity = x;
                    info.yDensity = y;
                }
            }
        }
        if (std::fseek(f, long(rest), SEEK_CUR) != 0)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace pellux::office
