#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "entity/file_sink.h"

namespace pellux {

// How the page data of a document is encoded; the numbers are the writer's image types.
enum class TiffImageType : int32_t {
    kUnknown = 0,
    kBilevelRaw = 1,
    kBilevelMh = 2,
    kBilevelMr = 3,
    kBilevelMmr = 4,
    kGrayJpeg = 5,
    kColorJpeg = 6,
    // Uncompressed 8-bit grayscale rows and 24-bit RGB rows.
    kGrayRaw = 7,
    kColorRaw = 8,
};

// The image type for a document's image composition and compression codes.
TiffImageType tiffImageTypeFor(uint32_t composition, uint32_t compression);

// Tag values shared by every page of a document; width, height and the strip are per page.
struct TiffPageFormat {
    TiffImageType imageType = TiffImageType::kUnknown;
    int32_t subfileType = 2;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t compression = 0;
    uint16_t photometric = 0;
    int32_t stripOffset = 0;
    int32_t samplesPerPixel = 0;
    int32_t stripByteCount = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    int32_t t4Options = 0;
    int32_t t6Options = 0;
    int32_t resolutionUnit = 2;
};

// The tag values for an image type, or none for a type the writer cannot describe.
// flavorFlag is 0 when the document's white is zero, 1 when its black is zero.
std::optional<TiffPageFormat> tiffPageFormatFor(TiffImageType type, int32_t xResolution,
                                                int32_t yResolution, int32_t flavorFlag);

// Writes one little-endian multi-page TIFF file, each page one strip holding the scanner's
// data as it came (CCITT, raw rows or a JPEG stream), followed by its directory.
// Each page is handed over whole, so the link that points past its data is known before the
// data is written.
class TiffWriter {
public:
    explicit TiffWriter(LocalTimeSource clock = currentLocalTime);
    // Closes an unfinished file without the final link.
    ~TiffWriter() = default;
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    OpenResult open(const std::string& path);
    // Refuses a type outside 1-8; the file is then closed and left empty.
    bool setFormat(TiffImageType type, int32_t xResolution, int32_t yResolution,
                   int32_t flavorFlag);
    // An empty text keeps the producer as it is.
    void setProducer(std::string_view producer);

    // One whole page; false (nothing written) without a file, a format or data.
    bool addPage(std::span<const uint8_t> data, uint32_t width, uint32_t height);

    // Writes the last directory's zero link and closes the file. False when the file is
    // empty (no page), no file is open, or a write failed.
    bool finish();
    // A write to the file failed; error() is the system's reason (errno).
    bool failed() const { return m_sink.failed(); }
    int error() const { return m_sink.error(); }

private:
    void startPage(uint64_t directoryOffset);
    std::string dateText() const;
    uint64_t directoryOffsetFor(uint64_t stripOffset, std::size_t length,
                                const std::string& date) const;
    uint64_t nextStripOffset() const;
    void finishPage(uint32_t width, uint32_t height, std::size_t length,
                    const std::string& dateText);

    LocalTimeSource m_clock;
    FileSink m_sink;
    std::optional<TiffPageFormat> m_format;
    std::string m_producer = "Korvane Pellux";

    // Where the current page's data starts.
    uint64_t m_stripOffset = 0;
};

}  // namespace pellux
