/*
 * Exercises the PDF writer end to end: each test opens a file, sets the image type and resolution,
 * adds pages, finishes, then reads the file back. The output is checked by hand and by outside
 * tools. By hand, objectOrder gives the order objects appear in, and crossReferenceMatches checks
 * that the table entries land on their objects. qpdf checks structure and streams, pdfinfo reads
 * fields, and pdfimages and pdftoppm decode and render pages for comparison with fixtures. The
 * worked example fixes the layout: four objects per page from number 4 (page, resources, image,
 * contents), then information object 3, page tree 1, catalog 2, table and trailer.
 */
#include "entity/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "entity/tests/writer_test_support.h"

namespace pellux {
namespace {

using testing::TempDir;

// The header is 13 bytes, the nine-character version line and four bytes after it. A document
// without pages keeps exactly these, and the first object follows the last of them directly, which
// is why objectOrder also accepts that byte before an object number.
constexpr char kHeader[] = "%PDF-1.3\n\xEE\xD6\xCA\xE3";

// Repeatable filler where byte i is i * 17 + seed cut to 8 bits. With seed 1 that gives 1, 18, 35,
// and so on, wrapping to 0 at i = 15 (256). Different seeds make pages tell apart, so a test can
// see whose bytes landed in which stream.
std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(i * 17 + seed);
    }
    return bytes;
}

// The clock always returns testing::fixedTime, so the CreationDate is the same on every run and
// the worked example can be compared byte for byte.
PdfWriter fixedClockWriter() {
    return PdfWriter([] { return testing::fixedTime(); });
}

// Object numbers in the order their "N 0 obj" lines appear.
std::vector<int> objectOrder(const std::string& pdf) {
    // Finds each " 0 obj\n", walks back over the digits before it, and records the number only if
    // it starts the text, a line or follows the header. A match inside image bytes whose digits
    // follow some other byte is skipped.
    std::vector<int> order;
    std::size_t at = 0;
    while ((at = pdf.find(" 0 obj\n", at)) != std::string::npos) {
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) {
            --start;
        }
        if (start == 0 || pdf[start - 1] == '\n' || pdf[start - 1] == '\xE3') {
            order.push_back(std::stoi(pdf.substr(start, at - start)));
        }
        // Step past the seven characters of the match so the next search cannot find it again.
        at += 7;
    }
    return order;
}

// Checks that startxref leads to a table whose every entry points at its own object.
::testing::AssertionResult crossReferenceMatches(const std::string& pdf) {
    // rfind takes the last startxref in the file, and the offset is parsed from just after its 10
    // characters.
    const std::size_t start = pdf.rfind("startxref\n");
    if (start == std::string::npos) {
        return ::testing::AssertionFailure() << "no startxref";
    }
    const std::size_t xref = std::stoul(pdf.substr(start + 10));
    // The table must open with a single subsection starting at object 0.
    if (pdf.compare(xref, 7, "xref\n0 ") != 0) {
        return ::testing::AssertionFailure() << "startxref does not point at the table";
    }
    // The count after "0 " gives the number of entries. For example, "xref\n0 8\n" covers objects
    // 0 to 7, so the loop checks 1 to 7.
    const int entries = std::stoi(pdf.substr(xref + 7));
    std::size_t line = pdf.find('\n', xref + 7) + 1;
    // Entry 0 is the head of the free list and carries generation 65535.
    if (pdf.compare(line, 20, "0000000000 65535 f \n") != 0) {
        return ::testing::AssertionFailure() << "bad free entry";
    }
    // Every entry is exactly 20 bytes: a 10-digit offset, then " 00000 n \n" for an object in use.
    for (int object = 1; object < entries; ++object) {
        line += 20;
        const std::string entry = pdf.substr(line, 20);
        if (entry.size() != 20 || entry.compare(10, 10, " 00000 n \n") != 0) {
            return ::testing::AssertionFailure() << "bad entry for " << object << ": " << entry;
        }
        const std::string expected = std::to_string(object) + " 0 obj\n";
        // The offset must land exactly on "N 0 obj\n" for that entry's own object N, not merely on
        // some object.
        if (pdf.compare(std::stoul(entry.substr(0, 10)), expected.size(), expected) != 0) {
            return ::testing::AssertionFailure() << "entry " << object << " misses its object";
        }
    }
    // The trailer must follow the last counted entry, so a table with more lines than its count
    // fails here.
    if (pdf.compare(line + 20, 8, "trailer\n") != 0) {
        return ::testing::AssertionFailure() << "table longer than its count";
    }
    return ::testing::AssertionSuccess();
}

// The value pdfinfo prints for a field, as in "Pages:           3".
std::string pdfinfoField(const std::string& output, const std::string& field) {
    // A newline is put in front so a field on pdfinfo's first line matches "\nField:" like any
    // other. If the field is missing, an empty string comes back.
    const std::string lines = "\n" + output;
    const std::size_t at = lines.find("\n" + field + ":");
    if (at == std::string::npos) {
        return {};
    }
    // Adding the field length plus 2 skips the newline, the name and the colon, then the padding
    // spaces are skipped. For "Pages:           3" the result is "3".
    const std::size_t value = lines.find_first_not_of(' ', at + field.size() + 2);
    return lines.substr(value, lines.find('\n', value) - value);
}

// qpdf checks the structure and decodes every stream it can (JPEG included); pdfinfo must
// read the document without complaint.
void expectToolsAccept(const std::string& path, int pages) {
    // Non-fatal expectations are used so that every complaint from both tools is reported, each
    // with the tool's output attached.
    const testing::CommandResult check = testing::run("qpdf --check " + path);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
        << check.output;
    const testing::CommandResult info = testing::run("pdfinfo " + path);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(pdfinfoField(info.output, "Pages"), std::to_string(pages)) << info.output;
    EXPECT_EQ(info.output.find("Syntax Error"), std::string::npos) << info.output;
}

// Reads one of the real JPEG fixture files, so tools can decode the stream rather than meet filler
// bytes.
std::vector<uint8_t> realJpeg(bool gray) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    return testing::readBytes(gray ? pages.grayJpeg : pages.colorJpeg);
}

// Compares the whole file against text built here, so any change in object order, spacing, offsets
// or table layout shows up.
TEST(PdfWriterTest, GrayJpegPageMatchesTheWorkedExample) {
    TempDir dir;
    const std::string path = dir.file("gray.pdf");
    const std::vector<uint8_t> data = realJpeg(true);
    PdfWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    writer.setFormat(PdfImageType::kGrayJpeg, 300, 300);
    ASSERT_TRUE(writer.addPage(data, 2480, 3508));
    ASSERT_TRUE(writer.finish());

    // The whole file, piece by piece, with the offsets a reader must find.
    std::string expected = std::string(kHeader, 13);
    // offsets records where each page object starts, in file order 4, 5, 6, 7, for the table built
    // below.
    std::vector<std::size_t> offsets;
    // The offset is taken before the text is appended, so it points at the "N 0 obj" line.
    auto object = [&](const std::string& text) {
        offsets.push_back(expected.size());
        expected += text;
    };
    // The page box is pixels times 72 over dpi, cut to whole points: 2480 * 72 / 300 = 595.2
    // becomes 595.0, and 3508 * 72 / 300 = 841.92 becomes 841.0.
    object(
        "4 0 obj\n<</Type/Page\n/Parent 1 0 R\n/Resources 5 0 R\n/MediaBox[0 0 595.0 841.0]\n"
        "/Contents[7 0 R]\n>>\nendobj\n");
    object("5 0 obj\n<</ProcSet[/PDF/ImageB/Text]\n/XObject<</I0 6 0 R\n>>\n>>\nendobj\n");
    object(
        "6 0 obj\n<</Type/XObject\n/Subtype/Image\n/Width 2480\n/Height 3508\n"
        "/BitsPerComponent 8\n/Filter /DCTDecode\n/ColorSpace/DeviceGray\n/Length " +
        std::to_string(data.size()) + "\n>>\nstream\n" + std::string(data.begin(), data.end()) +
        "endstream\nendobj\n");
    // The content stream scales image I0 to the page box with the cm matrix. The text block sets
    // render mode 3, which draws nothing.
    const std::string body = "BT\n3 Tr\nET\nq\n595.0 0 0 841.0 0 0.0 cm\n/I0 Do\nQ\n";
    object("7 0 obj\n<</Length " + std::to_string(body.size()) + "\n>>\nstream\n" + body +
           "endstream\nendobj\n");
    // The information object comes after the pages in the file, but its number is 3.
    const std::size_t info = expected.size();
    expected +=
        "3 0 obj\n<</CreationDate (D:20080704093015-00'00')\n/Producer (Korvane Pellux)\n>>\n"
        "endobj\n";
    const std::size_t tree = expected.size();
    expected += "1 0 obj\n<</Type/Pages\n/Count 1\n/Kids[ 4 0 R ]\n>>\nendobj\n";
    const std::size_t catalog = expected.size();
    expected += "2 0 obj\n<</Type/Catalog\n/Pages 1 0 R\n>>\nendobj\n";
    const std::size_t xref = expected.size();
    expected += "xref\n0 8\n0000000000 65535 f \n";
    // Entries are listed by object number, 1 to 7: tree, catalog and information first, then the
    // page objects. Their file order and numbering order differ, which is why the offsets are
    // collected separately.
    for (std::size_t offset :
         {tree, catalog, info, offsets[0], offsets[1], offsets[2], offsets[3]}) {
        char line[32];
        // %010zu pads the offset to ten digits, which keeps every entry at 20 bytes.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        expected += line;
    }
    // startxref gives the byte offset of the "xref" line itself.
    expected += "trailer\n<</Size 8\n/Info 3 0 R\n/Root 2 0 R\n>>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";

    const std::string pdf = testing::readText(path);
    EXPECT_EQ(pdf, expected);
    EXPECT_EQ(objectOrder(pdf), (std::vector<int>{4, 5, 6, 7, 3, 1, 2}));
    EXPECT_TRUE(crossReferenceMatches(pdf));
    expectToolsAccept(path, 1);
    const testing::CommandResult details = testing::run("pdfinfo " + path);
    EXPECT_EQ(pdfinfoField(details.output, "Page size"), "595 x 841 pts (A4)");
    EXPECT_EQ(pdfinfoField(details.output, "Producer"), "Korvane Pellux");
    // Only the leading 24 characters are compared, the weekday, date and time, leaving out
    // anything pdfinfo appends after them.
    EXPECT_EQ(pdfinfoField(details.output, "CreationDate").substr(0, 24),
              "Fri Jul  4 09:30:15 2008");
}

TEST(PdfWriterTest, CcittPagesCarryTheirK) {
    // The K parameter of the CCITT filter picks the coding: 0 for one-dimensional (MH), positive
    // for mixed (MR), negative for two-dimensional only (MMR).
    const std::pair<PdfImageType, const char*> cases[] = {
        {PdfImageType::kBilevelMh, "/K 0 "},
        {PdfImageType::kBilevelMr, "/K 1 "},
        {PdfImageType::kBilevelMmr, "/K -1 "},
    };
    for (const auto& [type, k] : cases) {
        SCOPED_TRACE(k);
        TempDir dir;
        const std::string path = dir.file("ccitt.pdf");
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        writer.setFormat(type, 200, 200);
        ASSERT_TRUE(writer.addPage(pattern(300, 1), 1728, 2200));
        ASSERT_TRUE(writer.finish());
        const std::string pdf = testing::readText(path);
        // The image keeps BlackIs1 false, and its stream holds the 300 given bytes unchanged.
        EXPECT_NE(pdf.find("6 0 obj\n<</Type/XObject\n/Subtype/Image\n/Width 1728\n/Height 2200\n"
                           "/BitsPerComponent 1\n/ColorSpace/DeviceGray\n/Filter[/CCITTFaxDecode]"
                           "\n/DecodeParms[<</Columns 1728/Rows 2200" +
                           std::string(k) + "/BlackIs1 false>>]\n/Length 300\n>>\nstream\n" +
                           std::string(reinterpret_cast<const char*>(pattern(300, 1).data()), 300) +
                           "endstream\nendobj\n"),
                  std::string::npos);
        // 1728 * 72 / 200 = 622.08, which becomes 622.0; 2200 * 72 / 200 = 792.0.
        EXPECT_NE(pdf.find("/MediaBox[0 0 622.0 792.0]"), std::string::npos);
        EXPECT_TRUE(crossReferenceMatches(pdf));
        expectToolsAccept(path, 1);
    }
}

TEST(PdfWriterTest, PageTreeListsEveryPage) {
    TempDir dir;
    const std::string path = dir.file("three.pdf");
    PdfWriter writer;
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    writer.setFormat(PdfImageType::kColorJpeg, 300, 300);
    for (uint8_t page = 0; page < 3; ++page) {
        ASSERT_TRUE(writer.addPage(realJpeg(false), 2550, 3300));
    }
    EXPECT_EQ(writer.pageCount(), 3);
    ASSERT_TRUE(writer.finish());

    const std::string pdf = testing::readText(path);
    // Each page takes four objects, so pages start at 4, 8 and 12.
    EXPECT_NE(pdf.find("<</Type/Pages\n/Count 3\n/Kids[ 4 0 R 8 0 R 12 0 R ]\n"),
              std::string::npos);
    // The third page's image is object 14, named I2, after the page's index.
    EXPECT_NE(pdf.find("/XObject<</I2 14 0 R\n"), std::string::npos);
    // 15 objects plus the free entry 0 make 16 entries.
    EXPECT_NE(pdf.find("xref\n0 16\n"), std::string::npos);
    EXPECT_EQ(objectOrder(pdf),
              (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3, 1, 2}));
    EXPECT_TRUE(crossReferenceMatches(pdf));
    expectToolsAccept(path, 3);
}

// With no page added, finish reports failure and leaves only the header. A second finish also
// fails, since the file is already closed.
TEST(PdfWriterTest, DocumentWithoutPagesKeepsOnlyTheHeader) {
    TempDir dir;
    const std::string path = dir.file("none.pdf");
    {
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        writer.setFormat(PdfImageType::kBilevelMmr, 200, 200);
        EXPECT_FALSE(writer.finish());
        EXPECT_FALSE(writer.finish()) << "already closed";
    }
    // The check comes after the writer's scope ends, so its destructor runs first.
    EXPECT_EQ(testing::readText(path), std::string(kHeader, 13));
}

TEST(PdfWriterTest, UncompressedAndUnknownPagesGetAValidImage) {
    struct Case {
        PdfImageType type;
        bool blackIsZero;
        const char* dictionary;
    };
    // 20 pixels at 1 bit round up to 3 bytes a row, and 8 rows give the 24 bytes of /Length. When
    // blackIsZero is false, Decode[1 0] makes a 1 bit black; an unknown type is written the same
    // way.
    const Case cases[] = {
        {PdfImageType::kBilevelRaw, false,
         "/Width 20\n/Height 8\n/BitsPerComponent 1\n/ColorSpace/DeviceGray\n/Decode[1 0]\n"
         "/Length 24\n>>\nstream\n"},
        {PdfImageType::kBilevelRaw, true,
         "/Width 20\n/Height 8\n/BitsPerComponent 1\n/ColorSpace/DeviceGray\n"
         "/Length 24\n>>\nstream\n"},
        {PdfImageType::kUnknown, false,
         "/Width 20\n/Height 8\n/BitsPerComponent 1\n/ColorSpace/DeviceGray\n/Decode[1 0]\n"
         "/Length 24\n>>\nstream\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TempDir dir;
        const std::string path = dir.file("raw.pdf");
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        writer.setFormat(c.type, 100, 100, c.blackIsZero);
        ASSERT_TRUE(writer.addPage(pattern(24, 9), 20, 8));
        ASSERT_TRUE(writer.addPage(pattern(24, 5), 20, 8));
        ASSERT_TRUE(writer.finish());
        const std::string pdf = testing::readText(path);
        EXPECT_NE(
            pdf.find("6 0 obj\n<</Type/XObject\n/Subtype/Image\n" + std::string(c.dictionary)),
            std::string::npos);
        // Two pages use objects 4 to 11, before 3, 1 and 2.
        EXPECT_EQ(objectOrder(pdf), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 3, 1, 2}));
        EXPECT_TRUE(crossReferenceMatches(pdf));
        expectToolsAccept(path, 2);
        // Rendering must also succeed, not just parsing, so the image dictionary matches the
        // stream's size.
        EXPECT_EQ(testing::run("pdftoppm -r 10 " + path + " " + dir.file("page")).exitCode, 0);
    }
}

TEST(PdfWriterTest, ImageTypeFollowsCompositionAndCompression) {
    struct Case {
        uint32_t composition, compression;
        PdfImageType type;
    };
    // Compositions 1 and 2 map compressions 1, 2, 4 and 8 to raw, MH, MR and MMR, and compression
    // 16 gives unknown. JPEG (32) needs composition 8 for gray or 64 for colour; composition 3
    // gives unknown.
    const Case cases[] = {
        {1, 1, PdfImageType::kBilevelRaw},  {2, 2, PdfImageType::kBilevelMh},
        {1, 4, PdfImageType::kBilevelMr},   {2, 8, PdfImageType::kBilevelMmr},
        {2, 16, PdfImageType::kUnknown},    {8, 32, PdfImageType::kGrayJpeg},
        {64, 32, PdfImageType::kColorJpeg}, {3, 32, PdfImageType::kUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdfImageTypeFor(c.composition, c.compression), c.type)
            << c.composition << "/" << c.compression;
    }
}

TEST(PdfWriterTest, ProducerCannotBreakTheInformationObject) {
    TempDir dir;
    const std::string path = dir.file("producer.pdf");
    PdfWriter writer;
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    writer.setFormat(PdfImageType::kBilevelMmr, 200, 200);
    // This text would close the literal string early and start an Author entry if it were written
    // unescaped.
    writer.setProducer("Scan) /Author (x\\");
    // An empty producer is ignored, so the earlier one still applies.
    writer.setProducer("");  // keeps the text above
    ASSERT_TRUE(writer.addPage(pattern(50, 0), 100, 100));
    ASSERT_TRUE(writer.finish());
    const std::string pdf = testing::readText(path);
    // Inside the literal string, each parenthesis and the backslash get a backslash in front.
    EXPECT_NE(pdf.find("/Producer (Scan\\) /Author \\(x\\\\)\n"), std::string::npos);
    EXPECT_TRUE(crossReferenceMatches(pdf));
    expectToolsAccept(path, 1);
    const testing::CommandResult info = testing::run("pdfinfo " + path);
    EXPECT_EQ(pdfinfoField(info.output, "Producer"), "Scan) /Author (x\\");
    // pdfinfo gives back the original text and finds no Author, so the text never left the string.
    EXPECT_EQ(info.output.find("Author:"), std::string::npos);
}

TEST(PdfWriterTest, PageSizeFollowsPixelsAndResolution) {
    struct Case {
        uint32_t width, height;
        uint16_t xResolution, yResolution;
        const char* mediaBox;
    };
    // For 1728 x 1100 at 200 x 100 dpi: 1728 * 72 / 200 = 622.08 becomes 622.0, and 1100 * 72 /
    // 100 = 792.0. For 1700 x 2200 at 200 dpi: 612.0 by 792.0.
    const Case cases[] = {
        {2480, 3508, 300, 300, "[0 0 595.0 841.0]"},
        {1728, 1100, 200, 100, "[0 0 622.0 792.0]"},
        {1700, 2200, 200, 200, "[0 0 612.0 792.0]"},
        // Without a resolution a pixel is a point, rather than a division by zero.
        {640, 480, 0, 0, "[0 0 640.0 480.0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaBox);
        TempDir dir;
        const std::string path = dir.file("size.pdf");
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        writer.setFormat(PdfImageType::kColorJpeg, c.xResolution, c.yResolution);
        ASSERT_TRUE(writer.addPage(realJpeg(false), c.width, c.height));
        ASSERT_TRUE(writer.finish());
        EXPECT_NE(testing::readText(path).find(std::string("/MediaBox") + c.mediaBox),
                  std::string::npos);
        expectToolsAccept(path, 1);
    }
}

TEST(PdfWriterTest, PagesOfEverySizeKeepTheirBytesInTheirStreams) {
    // Small pages are gathered with the object texts, large ones go straight to the file:
    // both must sit between their image dictionary and "endstream", at the offsets the
    // table gives.
    const std::vector<std::vector<uint8_t>> pages = {pattern(3000, 1), pattern(2500000, 2),
                                                     pattern(5400, 3)};
    TempDir dir;
    const std::string path = dir.file("sizes.pdf");
    PdfWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    writer.setFormat(PdfImageType::kColorJpeg, 300, 300);
    for (const std::vector<uint8_t>& page : pages) {
        ASSERT_TRUE(writer.addPage(page, 100, 50));
    }
    ASSERT_TRUE(writer.finish());

    const std::string pdf = testing::readText(path);
    EXPECT_TRUE(crossReferenceMatches(pdf));
    std::size_t at = 0;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        // Each search starts where the last page ended, so the pages must also appear in the order
        // they were added.
        const std::string head = "/Length " + std::to_string(pages[page].size()) + "\n>>\nstream\n";
        at = pdf.find(head, at);
        ASSERT_NE(at, std::string::npos);
        at += head.size();
        // The page's bytes must fit inside the file before they are compared, or the compare would
        // read past its end.
        ASSERT_LE(at + pages[page].size(), pdf.size());
        EXPECT_TRUE(std::equal(pages[page].begin(), pages[page].end(),
                               reinterpret_cast<const uint8_t*>(pdf.data()) + at));
        at += pages[page].size();
        EXPECT_EQ(pdf.compare(at, 10, "endstream\n"), 0);
    }
}

TEST(PdfWriterTest, OpenFailuresAndReuse) {
    TempDir dir;
    PdfWriter writer;
    // A path in a missing folder cannot be opened. Until a file is open, addPage and finish both
    // fail.
    EXPECT_EQ(writer.open(dir.file("missing/folder/x.pdf")), OpenResult::kFailed);
    EXPECT_FALSE(writer.addPage(pattern(10, 0), 8, 8)) << "no file";
    EXPECT_FALSE(writer.finish());
    ASSERT_EQ(writer.open(dir.file("a.pdf")), OpenResult::kOpened);
    // A second open while a document is open is refused, and the first document stays open.
    EXPECT_EQ(writer.open(dir.file("b.pdf")), OpenResult::kAlreadyOpen);
    writer.setFormat(PdfImageType::kBilevelMmr, 200, 200);
    ASSERT_TRUE(writer.addPage(pattern(10, 0), 8, 8));
    ASSERT_TRUE(writer.finish());
    // A second document starts its numbering and its table afresh.
    ASSERT_EQ(writer.open(dir.file("b.pdf")), OpenResult::kOpened);
    ASSERT_TRUE(writer.addPage(pattern(10, 0), 8, 8));
    ASSERT_TRUE(writer.finish());
    const std::string pdf = testing::readText(dir.file("b.pdf"));
    EXPECT_NE(pdf.find("xref\n0 8\n"), std::string::npos);
    EXPECT_TRUE(crossReferenceMatches(pdf));
}

TEST(PdfWriterTest, WriteFailureIsReportedAtFinish) {
    PdfWriter writer;
    // On Linux, /dev/full opens fine but writes to it fail. addPage still succeeds here, and the
    // failure only shows when finish reports it.
    ASSERT_EQ(writer.open("/dev/full"), OpenResult::kOpened);
    writer.setFormat(PdfImageType::kGrayJpeg, 300, 300);
    ASSERT_TRUE(writer.addPage(pattern(400000, 0), 2480, 3508));
    EXPECT_FALSE(writer.finish());
}

// Real pages through the writer, read back by poppler two ways: pdfimages decodes each
// embedded image, which must give the source picture exactly; pdftoppm renders each page at
// a resolution where one image pixel is one output pixel. Poppler places images to within
// a pixel, so the rendering may differ along edges, but a wrong polarity, size or
// decoding would change most of the page.
constexpr double kRenderedEdgeShare = 0.03;

// The product is computed in long so that the width times height of a large page does not overflow
// int.
long pixelsOf(int width, int height) {
    return long(width) * height;
}

TEST(PdfWriterRoundTripTest, BilevelPagesRenderAsTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    const uint32_t width = testing::PageFixtures::kBilevelWidth;
    const uint32_t height = testing::PageFixtures::kBilevelHeight;
    // A scheme names the CCITT encoding the fixtures supply for each page. nullptr stands for raw
    // rows from rasterOf.
    const std::pair<PdfImageType, const char*> cases[] = {
        {PdfImageType::kBilevelMmr, "g4"},
        {PdfImageType::kBilevelMh, "g3:1d:fill"},
        {PdfImageType::kBilevelMr, "g3:2d:fill"},
        {PdfImageType::kBilevelRaw, nullptr},
    };
    TempDir dir;
    for (const auto& [type, scheme] : cases) {
        SCOPED_TRACE(int(type));
        const std::string path = dir.file("bilevel" + std::to_string(int(type)) + ".pdf");
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        // 144 dpi makes both page sizes whole points; PBM rows have 1 for black.
        writer.setFormat(type, 144, 144, false);
        for (int page = 0; page < 2; ++page) {
            const std::vector<uint8_t> data = scheme == nullptr
                                                  ? testing::rasterOf(pages.bilevel[page])
                                                  : pages.ccitt(scheme, page);
            // The second page is half the first in each dimension, so two page sizes go through
            // the same document.
            ASSERT_TRUE(writer.addPage(data, width >> page, height >> page));
        }
        ASSERT_TRUE(writer.finish());
        expectToolsAccept(path, 2);

        const std::string images = path + "-image";
        ASSERT_EQ(testing::run("pdfimages " + path + " " + images).exitCode, 0);
        const std::string rendered = path + "-page";
        const testing::CommandResult render =
            testing::run("pdftoppm -r 144 -gray " + path + " " + rendered);
        ASSERT_EQ(render.exitCode, 0) << render.output;
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            // Only CCITT pages have their extracted image compared, and it must match with zero
            // tolerance.
            if (scheme != nullptr) {
                EXPECT_EQ(testing::differingPixels(images + "-00" + std::to_string(page) + ".pbm",
                                                   pages.bilevel[page], 0),
                          0);
            }
            // Rendering at 144 dpi with the writer at 144 dpi gives one output pixel per image
            // pixel. A grey level off by more than 50 counts as a difference.
            const long differing = testing::differingPixels(
                rendered + "-" + std::to_string(page + 1) + ".pgm", pages.bilevel[page], 50);
            // A negative count fails here, so a missing or unreadable rendering is not taken as a
            // match.
            EXPECT_GE(differing, 0);
            // At most 3% of the page's pixels may differ. On a page of 1000 x 1000 pixels, that
            // allows fewer than 30000.
            EXPECT_LT(differing, kRenderedEdgeShare * pixelsOf(width >> page, height >> page));
        }
    }
}

TEST(PdfWriterRoundTripTest, JpegPagesRenderAsTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    const int width = testing::PageFixtures::kJpegWidth;
    const int height = testing::PageFixtures::kJpegHeight;
    TempDir dir;
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        const std::string path = dir.file(gray ? "gray.pdf" : "colour.pdf");
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        // At 72 dpi one image pixel is one point, and pdftoppm at -r 72 renders it as one pixel.
        writer.setFormat(gray ? PdfImageType::kGrayJpeg : PdfImageType::kColorJpeg, 72, 72);
        ASSERT_TRUE(writer.addPage(realJpeg(gray), width, height));
        ASSERT_TRUE(writer.finish());
        expectToolsAccept(path, 1);

        const std::string decoded = gray ? pages.grayDecoded : pages.colorDecoded;
        const std::string image = path + "-image";
        ASSERT_EQ(testing::run("pdfimages " + path + " " + image).exitCode, 0);
        // pdfimages writes every 8-bit image as PPM. Decoders may round chroma differently by a
        // step or two; nothing else may move.
        EXPECT_EQ(testing::differingPixels(image + "-000.ppm", decoded, 2), 0);

        const std::string rendered = path + "-page";
        const testing::CommandResult render =
            testing::run("pdftoppm -r 72 -singlefile " + std::string(gray ? "-gray " : "") + path +
                         " " + rendered);
        ASSERT_EQ(render.exitCode, 0) << render.output;
        // Rendering allows each value to be off by up to 20, against 2 for extraction, and still
        // caps the count at the edge share.
        const long differing =
            testing::differingPixels(rendered + (gray ? ".pgm" : ".ppm"), decoded, 20);
        EXPECT_GE(differing, 0);
        EXPECT_LT(differing, kRenderedEdgeShare * pixelsOf(width, height));
    }
}

TEST(PdfWriterRoundTripTest, UncompressedPagesRenderAsTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    const int width = testing::PageFixtures::kJpegWidth;
    const int height = testing::PageFixtures::kJpegHeight;
    TempDir dir;
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        const std::string path = dir.file(gray ? "gray.pdf" : "colour.pdf");
        const std::string source = gray ? pages.grayDecoded : pages.colorDecoded;
        PdfWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        // pdfImageTypeFor gets compression 1 with composition 8 or 64, which should give
        // uncompressed gray or colour at 8 bits.
        writer.setFormat(pdfImageTypeFor(gray ? 8 : 64, 1), 72, 72);
        ASSERT_TRUE(writer.addPage(testing::rasterOf(source), width, height));
        ASSERT_TRUE(writer.finish());
        expectToolsAccept(path, 1);
        const std::string pdf = testing::readText(path);
        EXPECT_NE(pdf.find(std::string("/BitsPerComponent 8\n/ColorSpace/") +
                           (gray ? "DeviceGray" : "DeviceRGB") + "\n/Length"),
                  std::string::npos);
        // With no /Filter anywhere, the pixels are stored exactly as given, which is why
        // extraction below allows no difference at all.
        EXPECT_EQ(pdf.find("/Filter"), std::string::npos);

        // The embedded image is the source exactly (pdfimages writes 8-bit images as PPM).
        const std::string image = path + "-image";
        ASSERT_EQ(testing::run("pdfimages " + path + " " + image).exitCode, 0);
        EXPECT_EQ(testing::differingPixels(image + "-000.ppm", source, 0), 0);
        const std::string rendered = path + "-page";
        const testing::CommandResult render =
            testing::run("pdftoppm -r 72 -singlefile " + std::string(gray ? "-gray " : "") + path +
                         " " + rendered);
        ASSERT_EQ(render.exitCode, 0) << render.output;
        const long differing =
            testing::differingPixels(rendered + (gray ? ".pgm" : ".ppm"), source, 20);
        EXPECT_GE(differing, 0);
        EXPECT_LT(differing, kRenderedEdgeShare * pixelsOf(width, height));
    }
}

}  // namespace
}  // namespace pellux
