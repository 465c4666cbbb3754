#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entity/file_sink.h"

namespace pellux {

// How the page images of a document are encoded; the numbers are the writer's image types.
enum class PdfImageType : int32_t {
    kUnknown = 0,
    kBilevelRaw = 1,
    kBilevelMh = 2,
    kBilevelMr = 3,
    kBilevelMmr = 4,
    kGrayJpeg = 7,
    kColorJpeg = 8,
    // Uncompressed 8-bit grayscale rows and 24-bit RGB rows.
    kGrayRaw = 9,
    kColorRaw = 10,
};

// The image type for a document's image composition and compression codes.
PdfImageType pdfImageTypeFor(uint32_t composition, uint32_t compression);

// Writes one multi-page PDF 1.3 file, one image per page, embedding the scanner's CCITT,
// JPEG or uncompressed data without decoding it. Each page is handed over whole, with its final
// size: its image dictionary states the data length and the page object the page size, and both
// precede the data in the file. Nothing of a page is kept once it is written.
class PdfWriter {
public:
    explicit PdfWriter(LocalTimeSource clock = currentLocalTime);
    // Closes an unfinished file as it stands.
    ~PdfWriter() = default;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Creates the file and writes the header.
    OpenResult open(const std::string& path);
    // blackIsZero is the document's flavour; it matters only for uncompressed bilevel rows.
    void setFormat(PdfImageType type, uint16_t xResolution, uint16_t yResolution,
                   bool blackIsZero = false);
    // An empty text keeps the producer as it is.
    void setProducer(std::string_view producer);

    // One whole page of image data with its final size in pixels; false without a file.
    bool addPage(std::span<const uint8_t> data, uint32_t width, uint32_t height);

    // Writes the document information, the page tree, the catalog, the cross-reference
    // table and the trailer, and closes the file. False when no page was written (the file
    // then holds only the header), no file is open, or a write failed.
    bool finish();
    // A write to the file failed; error() is the system's reason (errno).
    bool failed() const { return m_sink.failed(); }
    int error() const { return m_sink.error(); }

    int32_t pageCount() const { return m_pageCount; }

private:
    void writeImageDictionary(uint32_t width, uint32_t height, std::size_t length);
    void beginObject(uint32_t object);
    void write(std::string_view text) { m_sink.write(text); }

    LocalTimeSource m_clock;
    FileSink m_sink;
    // File offsets of the per-page objects, in writing (and numbering) order.
    std::vector<uint64_t> m_objectOffsets;
    std::string m_producer = "Korvane Pellux";
    PdfImageType m_type = PdfImageType::kUnknown;
    uint16_t m_xResolution = 0;
    uint16_t m_yResolution = 0;
    bool m_blackIsZero = false;
    int32_t m_pageCount = 0;
};

}  // namespace pellux
