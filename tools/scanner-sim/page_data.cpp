/*
 * Produces the page images the simulated scanner sends and encodes them as a scan requests. An
 * image comes from loadImage, which reads binary PGM/PPM or JPEG, or from generateImage, which
 * draws a test pattern. encodePage converts the image to the channel count an encoding needs and
 * returns the data with the composition and compression codes that describe it. JPEG is encoded in
 * memory by libjpeg and raw bilevel data is packed directly. The CCITT encodings go through
 * libtiff and a temporary TIFF file, whose bytes are kept beside the strip.
 */
#include "page_data.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

// Converts between one and three channels, and returns the input as is when the count already
// matches. Three to one uses the integer weights 299, 587 and 114 per thousand, so pure red (255,
// 0, 0) becomes 76. One to three copies the gray value into all three bytes.
Image toChannels(const Image& in, int channels) {
    if (in.channels == channels)
        return in;
    Image out{in.width, in.height, channels, {}};
    size_t n = size_t(in.width) * in.height;
    out.pixels.resize(n * size_t(channels));
    for (size_t i = 0; i < n; ++i) {
        if (channels == 1) {
            const uint8_t* p = &in.pixels[i * 3];
            out.pixels[i] = uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
        } else {
            std::memset(&out.pixels[i * 3], in.pixels[i], 3);
        }
    }
    return out;
}

// One bit per pixel, rows padded to whole bytes, 1 = black.
Bytes toBilevel(const Image& gray) {
    // Each row takes whole bytes. A width of 10 needs stride 2, and pixel x = 9 sets bit 0x80 >> 1
    // = 0x40 of the row's second byte. Gray below 128 counts as black.
    size_t stride = (gray.width + 7) / 8;
    Bytes rows(stride * gray.height, 0);
    for (uint32_t y = 0; y < gray.height; ++y)
        for (uint32_t x = 0; x < gray.width; ++x)
            if (gray.pixels[size_t(y) * gray.width + x] < 128)
                rows[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return rows;
}

std::optional<Bytes> encodeJpeg(const Image& image, std::string* error) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest makes libjpeg allocate out and grow it as it writes. size holds the final
    // length after jpeg_finish_compress, and the buffer is freed once it is copied.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = image.width;
    c.image_height = image.height;
    c.input_components = image.channels;
    c.in_color_space = image.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);  // baseline: no progressive, no arithmetic coding
    jpeg_start_compress(&c, TRUE);
    size_t stride = size_t(image.width) * size_t(image.channels);
    while (c.next_scanline < c.image_height) {
        // Rows are fed one at a time. next_scanline advances with each write, so the row offset is
        // next_scanline times width times channels.
        JSAMPROW row = const_cast<JSAMPROW>(&image.pixels[c.next_scanline * stride]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    if (out == nullptr || size == 0) {
        *error = "JPEG encoding failed";
        return std::nullopt;
    }
    Bytes data(out, out + size);
    std::free(out);
    return data;
}

// Writes the bilevel rows as one CCITT strip into a TIFF file with libtiff and reads the
// strip back: the strip is what the scanner sends, the file lets tools check it.
std::optional<EncodedPage> encodeCcitt(const Image& gray, Encoding encoding, std::string* error) {
    // mkstemp replaces the Xs and creates the file. The descriptor is closed at once because
    // libtiff reopens the file by path.
    char path[] = "/tmp/scanner-sim-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        *error = "cannot create a temporary file";
        return std::nullopt;
    }
    close(fd);
    Bytes rows = toBilevel(gray);
    size_t stride = (gray.width + 7) / 8;
    TIFF* t = TIFFOpen(path, "w");
    if (t == nullptr) {
        unlink(path);
        *error = "libtiff cannot write";
        return std::nullopt;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, gray.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, gray.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // MINISWHITE makes a set bit black, the same convention toBilevel uses, so its rows are
    // written unchanged.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // All rows go into one strip, which is why reading strip 0 back yields the whole page.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, gray.height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    EncodedPage page;
    page.composition = 1;
    // MMR is written as Group 4 with compression code 8. MR is Group 3 with 2-D coding and code 4,
    // and MH is plain Group 3 with code 2.
    if (encoding == Encoding::MMR) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        page.compression = 8;
    } else {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, encoding == Encoding::MR ? GROUP3OPT_2DENCODING : 0);
        page.compression = encoding == Encoding::MR ? 4 : 2;
    }
    bool ok = true;
    for (uint32_t y = 0; y < gray.height && ok; ++y)
        ok = TIFFWriteScanline(t, &rows[y * stride], y, 0) >= 0;
    TIFFClose(t);
    if (ok) {
        t = TIFFOpen(path, "r");
        ok = t != nullptr;
        if (ok) {
            // The strip's still-compressed bytes are read back, not decoded pixels. A size of 0 or
            // a short read counts as failure.
            tmsize_t size = TIFFRawStripSize(t, 0);
            page.data.resize(size > 0 ? size_t(size) : 0);
            ok = size > 0 && TIFFReadRawStrip(t, 0, page.data.data(), size) == size;
            TIFFClose(t);
        }
    }
    // The file is read into page.tiff and removed on every path after TIFFOpen succeeds, whether
    // encoding worked or not.
    std::ifstream file(path, std::ios::binary);
    page.tiff.assign(std::istreambuf_iterator<char>(file), {});
    unlink(path);
    if (!ok) {
        *error = "CCITT encoding failed";
        return std::nullopt;
    }
    return page;
}

}  // namespace

// "g3", "g3-2d" and "g4" are accepted as other names for mh, mr and mmr. Any other unknown name
// gives nullopt.
std::optional<Encoding> encodingByName(const std::string& name) {
    if (name == "jpeg-color")
        return Encoding::JpegColor;
    if (name == "jpeg-gray")
        return Encoding::JpegGray;
    if (name == "mh" || name == "g3")
        return Encoding::MH;
    if (name == "mr" || name == "g3-2d")
        return Encoding::MR;
    if (name == "mmr" || name == "g4")
        return Encoding::MMR;
    if (name == "raw")
        return Encoding::Raw1;
    return std::nullopt;
}

// Draws a fixed pattern: an 8-pixel black frame, black 16-by-16 cells wherever x/16 + y/16 + page
// is a multiple of 5, and colour ramps elsewhere. page shifts the cells and the blue ramp, so
// consecutive pages differ. On page 0 the top-left cell is black.
Image generateImage(uint32_t width, uint32_t height, int channels, int page) {
    Image img{width, height, channels, {}};
    img.pixels.resize(size_t(width) * height * size_t(channels));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * width + x) * size_t(channels)];
            bool frame = x < 8 || y < 8 || x + 8 >= width || y + 8 >= height;
            bool bar = ((x / 16 + y / 16 + uint32_t(page)) % 5) == 0;
            uint8_t r = uint8_t(x * 255 / (width ? width : 1));
            uint8_t g = uint8_t(y * 255 / (height ? height : 1));
            uint8_t b = uint8_t((x + y + uint32_t(page) * 40) & 0xFF);
            if (frame || bar)
                r = g = b = 0;
            if (channels == 3) {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            } else {
                // A gray pixel is the plain average of the three components, not the weighted sum
                // that toChannels uses.
                p[0] = uint8_t((r + g + b) / 3);
            }
        }
    }
    return img;
}

std::optional<Image> loadImage(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < 3) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    // Files starting with P5 or P6 are read as binary PGM or PPM; everything else is tried as
    // JPEG.
    if (bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) {
        Image img;
        img.channels = bytes[1] == '6' ? 3 : 1;
        unsigned w = 0, h = 0, max = 0;
        int consumed = 0;
        std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
        // The header is parsed from the first 64 bytes, with %n recording how far the three
        // numbers reach. A maximum value other than 255 is refused, as is a size of zero or one
        // beyond 20000 by 30000.
        if (std::sscanf(head.c_str() + 2, "%u %u %u%n", &w, &h, &max, &consumed) != 3 ||
            max != 255 || w == 0 || h == 0 || w > 20000 || h > 30000) {
            *error = "unsupported PNM header";
            return std::nullopt;
        }
        // One whitespace byte after the maximum value separates the header from the pixels. For
        // "P5 4 2 255" followed by a newline, consumed is 8 and the pixels start at offset 11.
        size_t offset = 2 + size_t(consumed) + 1;
        size_t need = size_t(w) * h * size_t(img.channels);
        if (bytes.size() < offset + need) {
            *error = "PNM file too short";
            return std::nullopt;
        }
        img.width = w;
        img.height = h;
        img.pixels.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + need));
        return img;
    }
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    // A JPEG must begin with the start-of-image marker bytes 0xFF 0xD8 before libjpeg reads its
    // header.
    if (bytes[0] != 0xFF || bytes[1] != 0xD8 || jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d);
        *error = "not a JPEG, PGM or PPM file";
        return std::nullopt;
    }
    // One-component files decode as grayscale and all others as RGB, so the image always has 1 or
    // 3 channels, the two counts toChannels handles.
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    Image img{d.output_width, d.output_height, d.output_components, {}};
    img.pixels.resize(size_t(img.width) * img.height * size_t(img.channels));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &img.pixels[size_t(d.output_scanline) * img.width * size_t(img.channels)];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return img;
}

std::optional<EncodedPage> encodePage(const Image& image, Encoding encoding, std::string* error) {
    switch (encoding) {
        case Encoding::JpegColor:
        case Encoding::JpegGray: {
            bool color = encoding == Encoding::JpegColor;
            auto data = encodeJpeg(toChannels(image, color ? 3 : 1), error);
            if (!data)
                return std::nullopt;
            EncodedPage page;
            page.data = std::move(*data);
            // Colour JPEG carries composition 64 and gray JPEG carries 8, both with compression
            // 32; the raw bilevel case below uses 1 and 1.
            page.composition = color ? 64 : 8;
            page.compression = 32;
            return page;
        }
        case Encoding::Raw1: {
            EncodedPage page;
            page.data = toBilevel(toChannels(image, 1));
            page.composition = 1;
            page.compression = 1;
            return page;
        }
        case Encoding::MH:
        case Encoding::MR:
        case Encoding::MMR:
            // The CCITT path sets its own composition and compression codes and also returns the
            // TIFF file bytes.
            return encodeCcitt(toChannels(image, 1), encoding, error);
    }
    // This is reached only for a value outside the enumerators.
    return std::nullopt;
}

}  // namespace sim
