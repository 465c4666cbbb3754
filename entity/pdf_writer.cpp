/*
 * Builds a PDF 1.3 file in one forward pass: open writes the header, each addPage appends four
 * numbered objects for one page, and finish appends the document information, page tree, catalog,
 * cross-reference table and trailer before closing. Objects 1 to 3 are fixed and written last,
 * while page p owns objects 4p+4 to 4p+7, so each page can refer to the page tree before the page
 * count is known. Every object start is recorded as a file offset, and the table maps object
 * numbers to those offsets, which is why page objects must be begun in number order.
 */
#include "entity/pdf_writer.h"

#include <algorithm>

namespace pellux {

namespace {

// "%PDF-1.3", a line end, then four bytes above 127 so that transfer programs treat the
// file as binary.
constexpr char kHeader[] = "%PDF-1.3\n\xEE\xD6\xCA\xE3";
// The literal's terminating zero is not part of the header; eight characters, a newline and four
// high bytes give 13.
constexpr std::size_t kHeaderSize = sizeof kHeader - 1;
static_assert(kHeaderSize == 13);

constexpr uint32_t kPageTreeObject = 1;
constexpr uint32_t kCatalogObject = 2;
constexpr uint32_t kInfoObject = 3;
constexpr uint32_t kObjectsPerPage = 4;
// A cross-reference line holds the offset in exactly ten digits.
constexpr uint64_t kLargestXrefOffset = 9999999999ull;

// Page 0 starts at object 4 and page 1 at object 8: each page takes its page object plus the three
// numbers after it.
uint32_t pageObject(int32_t page) {
    return kObjectsPerPage * uint32_t(page) + 4;
}

std::string number(uint64_t value) {
    return std::to_string(value);
}

// Page size in points: truncated toward zero and kept to 16 bits, as the page fields take
// it. A document without a resolution gets one point per pixel rather than a division by
// zero.
uint16_t pointsFor(uint32_t pixels, uint16_t dotsPerInch) {
    const double resolution = dotsPerInch == 0 ? 72.0 : double(dotsPerInch);
    // Example: 1700 pixels at 200 dots per inch give 1700 / 200 * 72 = 612 points; the conversion
    // to 16 bits keeps only the low bits of larger values.
    const double points = double(pixels) / resolution * 72.0;
    return uint16_t(uint64_t(points));
}

// The producer comes from a localisation file; parentheses or backslashes in it would end
// the PDF string early, so they are escaped.
std::string pdfString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string xrefLine(uint64_t offset) {
    std::string digits = number(offset);
    // Offsets shorter than ten digits are padded with leading zeros, so 1234 becomes "0000001234
    // 00000 n \n", a 20-byte entry. A longer offset is written unpadded, and finish then marks the
    // file failed.
    return std::string(10 - std::min<std::size_t>(digits.size(), 10), '0') + digits + " 00000 n \n";
}

}  // namespace

PdfImageType pdfImageTypeFor(uint32_t composition, uint32_t compression) {
    // Compositions 1 and 2 are bilevel and only the four listed compressions give a known type;
    // the inner switch returns on every path, so control never falls into case 8.
    switch (composition) {
        case 1:
        case 2:
            switch (compression) {
                case 1:
                    return PdfImageType::kBilevelRaw;
                case 2:
                    return PdfImageType::kBilevelMh;
                case 4:
                    return PdfImageType::kBilevelMr;
                case 8:
                    return PdfImageType::kBilevelMmr;
                default:
                    return PdfImageType::kUnknown;
            }
        // Uncompressed grayscale and colour rows are written as they are; every other
        // compression of these compositions is taken for JPEG.
        case 8:
            return compression == 1 ? PdfImageType::kGrayRaw : PdfImageType::kGrayJpeg;
        case 64:
            return compression == 1 ? PdfImageType::kColorRaw : PdfImageType::kColorJpeg;
        default:
            return PdfImageType::kUnknown;
    }
}

PdfWriter::PdfWriter(LocalTimeSource clock) : m_clock(std::move(clock)) {}

OpenResult PdfWriter::open(const std::string& path) {
    // A file already open keeps its page count and offsets; only opening a new file resets them.
    if (m_sink.isOpen()) {
        return OpenResult::kAlreadyOpen;
    }
    m_pageCount = 0;
    m_objectOffsets.clear();
    if (!m_sink.open(path)) {
        return OpenResult::kFailed;
    }
    m_sink.write(kHeader, kHeaderSize);
    return OpenResult::kOpened;
}

void PdfWriter::setFormat(PdfImageType type, uint16_t xResolution, uint16_t yResolution,
                          bool blackIsZero) {
    m_type = type;
    m_xResolution = xResolution;
    m_yResolution = yResolution;
    m_blackIsZero = blackIsZero;
}

void PdfWriter::setProducer(std::string_view producer) {
    if (!producer.empty()) {
        m_producer = producer;
    }
}

bool PdfWriter::addPage(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
    if (!m_sink.isOpen()) {
        return false;
    }
    // The page index is the count before this page, so the object numbers and the image name
    // /I<page> follow from it; the count rises only once all four objects are written.
    const int32_t page = m_pageCount;
    const uint32_t first = pageObject(page);
    const std::string pageWidth = number(pointsFor(width, m_xResolution));
    const std::string pageHeight = number(pointsFor(height, m_yResolution));

    beginObject(first);
    write("<</Type/Page\n/Parent " + number(kPageTreeObject) + " 0 R\n/Resources " +
          number(first + 1) + " 0 R\n/MediaBox[0 0 " + pageWidth + ".0 " + pageHeight +
          ".0]\n/Contents[" + number(first + 3) + " 0 R]\n>>\nendobj\n");

    beginObject(first + 1);
    write("<</ProcSet[/PDF/ImageB/Text]\n/XObject<</I" + number(uint32_t(page)) + " " +
          number(first + 2) + " 0 R\n>>\n>>\nendobj\n");

    beginObject(first + 2);
    writeImageDictionary(width, height, data.size());
    write("stream\n");
    // The image bytes follow the dictionary that already stated their length, unchanged.
    m_sink.write(data);
    write("endstream\nendobj\n");

    // The content stream sets text rendering mode 3 (invisible), then scales the unit image square
    // to the page size with cm and paints it with Do inside q/Q.
    const std::string body = "BT\n3 Tr\nET\nq\n" + pageWidth + ".0 0 0 " + pageHeight +
                             ".0 0 0.0 cm\n/I" + number(uint32_t(page)) + " Do\nQ\n";
    beginObject(first + 3);
    write("<</Length " + number(body.size()) + "\n>>\nstream\n" + body + "endstream\nendobj\n");

    ++m_pageCount;
    return true;
}

void PdfWriter::beginObject(uint32_t object) {
    // The offset is taken before the object header, so the table points at "N 0 obj". An object's
    // index in m_objectOffsets is its number minus 4, so these calls must come in number order.
    m_objectOffsets.push_back(m_sink.size());
    write(number(object) + " 0 obj\n");
}

void PdfWriter::writeImageDictionary(uint32_t width, uint32_t height, std::size_t length) {
    const std::string size = "/Width " + number(width) + "\n/Height " + number(height) + "\n";
    std::string dictionary = "<</Type/XObject\n/Subtype/Image\n" + size;
    switch (m_type) {
        case PdfImageType::kBilevelMh:
        case PdfImageType::kBilevelMr:
        case PdfImageType::kBilevelMmr: {
            // K selects the CCITT scheme as PDF defines it: 0 for one-dimensional Group 3, a
            // positive value for mixed one- and two-dimensional Group 3, a negative one for Group
            // 4.
            const char* k = m_type == PdfImageType::kBilevelMh   ? "0"
                            : m_type == PdfImageType::kBilevelMr ? "1"
                                                                 : "-1";
            dictionary +=
                "/BitsPerComponent 1\n/ColorSpace/DeviceGray\n/Filter[/CCITTFaxDecode]\n"
                "/DecodeParms[<</Columns " +
                number(width) + "/Rows " + number(height) + "/K " + k + " /BlackIs1 false>>]\n";
            break;
        }
        case PdfImageType::kGrayJpeg:
        case PdfImageType::kColorJpeg:
            dictionary += "/BitsPerComponent 8\n/Filter /DCTDecode\n";
            dictionary += m_type == PdfImageType::kGrayJpeg ? "/ColorSpace/DeviceGray\n"
                                                            : "/ColorSpace/DeviceRGB\n";
            break;
        case PdfImageType::kGrayRaw:
            dictionary += "/BitsPerComponent 8\n/ColorSpace/DeviceGray\n";
            break;
        case PdfImageType::kColorRaw:
            dictionary += "/BitsPerComponent 8\n/ColorSpace/DeviceRGB\n";
            break;
        case PdfImageType::kBilevelRaw:
        case PdfImageType::kUnknown:
            // Raw rows, one bit per pixel, each row padded to a byte. DeviceGray reads 0 as
            // black, so white-is-zero data is inverted by the decode array. Data of an
            // unknown encoding is kept as it came, in the same valid form.
            dictionary += "/BitsPerComponent 1\n/ColorSpace/DeviceGray\n";
            if (!m_blackIsZero) {
                dictionary += "/Decode[1 0]\n";
            }
            break;
    }
    // The length is the size of the span handed to addPage.
    dictionary += "/Length " + number(length) + "\n>>\n";
    write(dictionary);
}

bool PdfWriter::finish() {
    if (!m_sink.isOpen()) {
        return false;
    }
    // Only the header was written, so no page exists; the file is closed and false returned
    // without the closing structures.
    if (m_sink.size() <= kHeaderSize) {
        m_sink.close();
        return false;
    }

    const uint64_t infoOffset = m_sink.size();
    // The stamp is fourteen digits, which with the terminating zero fits the buffer.
    char stamp[32] = {};
    const std::tm now = m_clock();
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &now);
    // The information object is written first but keeps number 3; the table lists entries by
    // object number, not by file position.
    write(number(kInfoObject) + " 0 obj\n<</CreationDate (D:" + stamp + "-00'00')\n/Producer (" +
          pdfString(m_producer) + ")\n>>\nendobj\n");

    const uint64_t treeOffset = m_sink.size();
    std::string tree = number(kPageTreeObject) + " 0 obj\n<</Type/Pages\n/Count " +
                       number(uint32_t(m_pageCount)) + "\n/Kids[ ";
    for (int32_t page = 0; page < m_pageCount; ++page) {
        tree += number(pageObject(page)) + " 0 R ";
    }
    write(tree + "]\n>>\nendobj\n");

    const uint64_t catalogOffset = m_sink.size();
    write(number(kCatalogObject) + " 0 obj\n<</Type/Catalog\n/Pages " + number(kPageTreeObject) +
          " 0 R\n>>\nendobj\n");

    const uint64_t xrefOffset = m_sink.size();
    // Entry 0 (the head of the free list) plus the three fixed objects and one per recorded page
    // object; with two pages this is 4 + 8 = 12.
    const std::size_t objects = 4 + m_objectOffsets.size();
    std::string xref = "xref\n0 " + number(objects) + "\n0000000000 65535 f \n";
    // Entries follow object numbers 1, 2, 3, then each page object from 4 on, in the order
    // beginObject recorded them.
    xref += xrefLine(treeOffset) + xrefLine(catalogOffset) + xrefLine(infoOffset);
    write(xref);
    for (uint64_t offset : m_objectOffsets) {
        write(xrefLine(offset));
    }
    write("trailer\n<</Size " + number(objects) + "\n/Info " + number(kInfoObject) +
          " 0 R\n/Root " + number(kCatalogObject) + " 0 R\n>>\n");
    write("startxref\n" + number(xrefOffset) + "\n%%EOF\n");

    // The table start is the last offset recorded, so if it fits ten digits every earlier entry
    // does too.
    if (xrefOffset > kLargestXrefOffset) {
        m_sink.markFailed();
    }
    return m_sink.close();
}

}  // namespace pellux
