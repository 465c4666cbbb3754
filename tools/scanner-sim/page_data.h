#pragma once

// Page images and their encodings as a scanner sends them: baseline JPEG (colour and
// grayscale), CCITT G3 1-D (MH), G3 2-D (MR), G4 (MMR) and raw 1-bit rows. Encoding goes
// through libjpeg-turbo and libtiff.

#include <cstdint>
#include <optional>
#include <string>

#include "wire.h"

namespace sim {

enum class Encoding { JpegColor, JpegGray, MH, MR, MMR, Raw1 };

// 8-bit samples, one (gray) or three (RGB) per pixel, rows top to bottom.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 1;
    Bytes pixels;
};

struct EncodedPage {
    Bytes data;
    uint32_t composition = 0;  // 1 black and white, 8 grayscale, 64 colour
    uint32_t compression = 0;  // 1 none, 2 MH, 4 MR, 8 MMR, 32 JPEG
    Bytes tiff;                // for CCITT pages: the same strip inside a TIFF file
};

std::optional<Encoding> encodingByName(const std::string& name);
// A test pattern that differs per page: gradients, bars and a frame.
Image generateImage(uint32_t width, uint32_t height, int channels, int page);
// A JPEG, PGM (P5) or PPM (P6) file.
std::optional<Image> loadImage(const std::string& path, std::string* error);
std::optional<EncodedPage> encodePage(const Image& image, Encoding encoding, std::string* error);

}  // namespace sim
