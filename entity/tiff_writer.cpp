/*
 * Writes a little-endian TIFF file page by page, each page being one strip of already-encoded data
 * followed by its own value blocks and image directory. tiffImageTypeFor and tiffPageFormatFor
 * turn codes into a page type and then into the TIFF field values for it. A TiffWriter must be
 * opened and given a format before addPage succeeds; finish ends the directory chain and closes
 * the file. Each page's directory offset is computed before anything of the page is written, so
 * the 4-byte link that precedes the strip can point forward to where finishPage will place the
 * directory. Placing the directory correctly therefore relies on finishPage writing exactly the
 * bytes directoryOffsetFor counts.
 */
#include "entity/tiff_writer.h"

#include <cstring>
#include <vector>

namespace pellux {

namespace {

constexpr uint16_t kLittleEndian = 0x4949;  // "II"
constexpr uint16_t kTiffMagic = 42;
constexpr uint32_t kHeaderSize = 8;
// The two resolution rationals and the BitsPerSample block written after each strip.
constexpr uint32_t kValuesSize = 8 + 8 + 6;
// A directory entry is tag, type, count and a 4-byte value or offset.
constexpr uint32_t kEntrySize = 12;

enum class FieldType : uint16_t {
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
};

enum class Tag : uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kT4Options = 292,
    kT6Options = 293,
    kResolutionUnit = 296,
    kSoftware = 305,
    kDateTime = 306,
};

struct Entry {
    Tag tag;
    FieldType type;
    uint32_t count;
    uint32_t value;
};

void putLe16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t value) {
    putLe16(out, uint16_t(value));
    putLe16(out, uint16_t(value >> 16));
}

// ASCII values of up to four bytes live in the entry itself; a reader would otherwise take
// the offset's bytes for the text.
uint32_t asciiValue(const std::string& text, uint32_t offset) {
    const std::size_t size = text.size() + 1;
    if (size > 4) {
        // Longer texts are stored elsewhere, so the entry holds their file offset.
        return offset;
    }
    uint8_t bytes[4] = {};
    // Copies the terminating NUL too; "abc" packs its four bytes little-endian, so the file shows
    // a, b, c, 0 in order.
    std::memcpy(bytes, text.c_str(), size);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

}  // namespace

TiffImageType tiffImageTypeFor(uint32_t composition, uint32_t compression) {
    switch (composition) {
        case 1:
        case 2:
            switch (compression) {
                // Every branch of this inner switch returns, so control never falls into case 8.
                case 1:
                    return TiffImageType::kBilevelRaw;
                case 2:
                    return TiffImageType::kBilevelMh;
                case 4:
                    return TiffImageType::kBilevelMr;
                case 8:
                    return TiffImageType::kBilevelMmr;
                default:
                    return TiffImageType::kUnknown;
            }
        // Uncompressed grayscale and colour rows are written as they are; every other
        // compression of these compositions is taken for JPEG.
        case 8:
            return compression == 1 ? TiffImageType::kGrayRaw : TiffImageType::kGrayJpeg;
        case 64:
            return compression == 1 ? TiffImageType::kColorRaw : TiffImageType::kColorJpeg;
        default:
            return TiffImageType::kUnknown;
    }
}

std::optional<TiffPageFormat> tiffPageFormatFor(TiffImageType type, int32_t xResolution,
                                                int32_t yResolution, int32_t flavorFlag) {
    TiffPageFormat format;
    format.imageType = type;
    format.xResolution = xResolution;
    format.yResolution = yResolution;
    // TIFF photometric 0 is WhiteIsZero and 1 is BlackIsZero; any non-zero flag picks 1.
    const uint16_t photometric = flavorFlag == 0 ? 0 : 1;
    switch (type) {
        case TiffImageType::kBilevelRaw:
            format.compression = 1;
            format.photometric = photometric;
            break;
        case TiffImageType::kBilevelMh:
            // TIFF compression 3 is CCITT T.4; T4Options 4 sets fill bits, 5 adds two-dimensional
            // coding to that.
            format.compression = 3;
            format.photometric = photometric;
            format.t4Options = 4;
            break;
        case TiffImageType::kBilevelMr:
            format.compression = 3;
            format.photometric = photometric;
            format.t4Options = 5;
            break;
        case TiffImageType::kBilevelMmr:
            // TIFF compression 4 is CCITT T.6.
            format.compression = 4;
            format.photometric = photometric;
            break;
        case TiffImageType::kGrayJpeg:
            // TIFF compression 7 is JPEG; colour JPEG uses photometric 6, YCbCr.
            format.compression = 7;
            format.photometric = 1;
            format.bitsPerSample = 8;
            break;
        case TiffImageType::kColorJpeg:
            format.compression = 7;
            format.photometric = 6;
            format.bitsPerSample = 8;
            format.samplesPerPixel = 3;
            break;
        case TiffImageType::kGrayRaw:
            // 8-bit rows are min-is-black; the flavour describes bilevel rows only.
            format.compression = 1;
            format.photometric = 1;
            format.bitsPerSample = 8;
            break;
        case TiffImageType::kColorRaw:
            format.compression = 1;
            // Photometric 2 is RGB.
            format.photometric = 2;
            format.bitsPerSample = 8;
            format.samplesPerPixel = 3;
            break;
        default:
            // kUnknown and any other type yield no format.
            return std::nullopt;
    }
    return format;
}

TiffWriter::TiffWriter(LocalTimeSource clock) : m_clock(std::move(clock)) {}

OpenResult TiffWriter::open(const std::string& path) {
    if (m_sink.isOpen()) {
        // A second open while a file is open is refused and leaves the first file in place.
        return OpenResult::kAlreadyOpen;
    }
    return m_sink.open(path) ? OpenResult::kOpened : OpenResult::kFailed;
}

bool TiffWriter::setFormat(TiffImageType type, int32_t xResolution, int32_t yResolution,
                           int32_t flavorFlag) {
    m_format = tiffPageFormatFor(type, xResolution, yResolution, flavorFlag);
    if (!m_format) {
        // A rejected format also closes the file, so later addPage calls fail until it is opened
        // again.
        m_sink.close();
        return false;
    }
    return true;
}

void TiffWriter::setProducer(std::string_view producer) {
    if (!producer.empty()) {
        // An empty producer is ignored and the previous one stays.
        m_producer = producer;
    }
}

bool TiffWriter::addPage(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
    if (!m_sink.isOpen() || !m_format || data.empty()) {
        return false;
    }
    // The date is taken once so the text sized for the directory offset is the same text
    // finishPage writes.
    const std::string date = dateText();
    // Data, values and texts land after the header or link, and the directory after them; see
    // directoryOffsetFor.
    startPage(directoryOffsetFor(nextStripOffset(), data.size(), date));
    m_sink.write(data);
    finishPage(width, height, data.size(), date);
    return true;
}

// The header's first-directory offset, or the previous directory's next-directory link,
// comes before the data it points past.
void TiffWriter::startPage(uint64_t directoryOffset) {
    // Only the first page writes the "II" and 42 header; later pages write just the link.
    if (m_sink.size() == 0) {
        m_sink.writeLe16(kLittleEndian);
        m_sink.writeLe16(kTiffMagic);
    }
    // For later pages this word ends the previous directory as its next-directory link.
    m_sink.writeLe32(uint32_t(directoryOffset));
    // Records where the strip begins, equal to the nextStripOffset value used for the directory
    // offset.
    m_stripOffset = m_sink.size();
}

std::string TiffWriter::dateText() const {
    char date[32] = {};
    const std::tm now = m_clock();
    // With a four-digit year the text is 19 characters plus NUL, well inside the buffer.
    std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &now);
    return date;
}

// The page's directory follows its data, the value blocks and the two texts.
uint64_t TiffWriter::directoryOffsetFor(uint64_t stripOffset, std::size_t length,
                                        const std::string& date) const {
    // First page, 100 data bytes, producer "abc" (4 bytes with NUL) and a 20-byte date: 8 + 100 +
    // 22 + 4 + 20 = 154.
    return stripOffset + length + kValuesSize + (m_producer.size() + 1) + (date.size() + 1);
}

uint64_t TiffWriter::nextStripOffset() const {
    // The 8 covers header plus first-directory offset; on later pages the 4 is the link startPage
    // writes before the strip.
    return m_sink.size() == 0 ? kHeaderSize : m_sink.size() + 4;
}

void TiffWriter::finishPage(uint32_t width, uint32_t height, std::size_t length,
                            const std::string& dateText) {
    // The stored format is updated in place for each page, so it always reflects the page written
    // last.
    TiffPageFormat& format = *m_format;
    format.width = int32_t(width);
    format.height = int32_t(height);
    format.stripOffset = int32_t(m_stripOffset);
    format.stripByteCount = int32_t(length);

    const uint32_t xResolutionOffset = uint32_t(m_sink.size());
    m_sink.writeLe32(uint32_t(format.xResolution));
    // Each resolution is a RATIONAL with denominator 1.
    m_sink.writeLe32(1);
    const uint32_t yResolutionOffset = uint32_t(m_sink.size());
    m_sink.writeLe32(uint32_t(format.yResolution));
    m_sink.writeLe32(1);
    // Written for every type, although only colour pages refer to it.
    const uint32_t bitsPerSampleOffset = uint32_t(m_sink.size());
    for (int sample = 0; sample < 3; ++sample) {
        m_sink.writeLe16(format.bitsPerSample);
    }

    const uint32_t producerOffset = uint32_t(m_sink.size());
    m_sink.write(m_producer.c_str(), m_producer.size() + 1);
    const uint32_t dateOffset = uint32_t(m_sink.size());
    m_sink.write(dateText.c_str(), dateText.size() + 1);

    const TiffImageType type = format.imageType;
    std::vector<Entry> entries;
    // Entries are pushed in ascending tag order, the order TIFF requires inside a directory.
    entries.push_back({Tag::kNewSubfileType, FieldType::kLong, 1, uint32_t(format.subfileType)});
    entries.push_back({Tag::kImageWidth, FieldType::kLong, 1, width});
    entries.push_back({Tag::kImageLength, FieldType::kLong, 1, height});
    const bool gray = type == TiffImageType::kGrayJpeg || type == TiffImageType::kGrayRaw;
    const bool colour = type == TiffImageType::kColorJpeg || type == TiffImageType::kColorRaw;
    if (gray) {
        // One SHORT fits the entry, so gray pages store the value itself.
        entries.push_back({Tag::kBitsPerSample, FieldType::kShort, 1, format.bitsPerSample});
    } else if (colour) {
        // Three SHORTs take 6 bytes, more than the entry holds, so colour pages point to the block
        // written above.
        entries.push_back({Tag::kBitsPerSample, FieldType::kShort, 3, bitsPerSampleOffset});
    }
    entries.push_back({Tag::kCompression, FieldType::kShort, 1, format.compression});
    entries.push_back({Tag::kPhotometric, FieldType::kShort, 1, format.photometric});
    entries.push_back({Tag::kStripOffsets, FieldType::kLong, 1, uint32_t(m_stripOffset)});
    if (colour) {
        entries.push_back(
            {Tag::kSamplesPerPixel, FieldType::kShort, 1, uint32_t(format.samplesPerPixel)});
    }
    entries.push_back({Tag::kRowsPerStrip, FieldType::kLong, 1, height});
    entries.push_back({Tag::kStripByteCounts, FieldType::kLong, 1, uint32_t(length)});
    entries.push_back({Tag::kXResolution, FieldType::kRational, 1, xResolutionOffset});
    entries.push_back({Tag::kYResolution, FieldType::kRational, 1, yResolutionOffset});
    if (type == TiffImageType::kBilevelMh || type == TiffImageType::kBilevelMr) {
        entries.push_back({Tag::kT4Options, FieldType::kLong, 1, uint32_t(format.t4Options)});
    } else if (type == TiffImageType::kBilevelMmr) {
        entries.push_back({Tag::kT6Options, FieldType::kLong, 1, uint32_t(format.t6Options)});
    }
    entries.push_back(
        {Tag::kResolutionUnit, FieldType::kShort, 1, uint32_t(format.resolutionUnit)});
    entries.push_back({Tag::kSoftware, FieldType::kAscii, uint32_t(m_producer.size() + 1),
                       asciiValue(m_producer, producerOffset)});
    entries.push_back({Tag::kDateTime, FieldType::kAscii, uint32_t(dateText.size() + 1),
                       asciiValue(dateText, dateOffset)});

    std::vector<uint8_t> directory;
    directory.reserve(2 + entries.size() * kEntrySize);
    // The directory is built in memory and written in one call after the values it points to.
    putLe16(directory, uint16_t(entries.size()));
    for (const Entry& entry : entries) {
        putLe16(directory, uint16_t(entry.tag));
        putLe16(directory, uint16_t(entry.type));
        putLe32(directory, entry.count);
        // A SHORT value sits in the low half of the field, which little-endian gives.
        putLe32(directory, entry.value);
    }
    m_sink.write(directory);

    // Every offset in the file is 32 bits wide; past that the file cannot be read.
    if (m_sink.size() + 4 > UINT32_MAX || length > uint64_t(INT32_MAX)) {
        m_sink.markFailed();
    }
}

bool TiffWriter::finish() {
    if (!m_sink.isOpen()) {
        return false;
    }
    const bool hasPages = m_sink.size() > 0;
    if (hasPages) {
        // Terminates the last directory's chain with a zero next-directory link.
        m_sink.writeLe32(0);
    }
    const bool closed = m_sink.close();
    // A file with no pages is closed but reported as a failure.
    return hasPages && closed;
}

}  // namespace pellux
