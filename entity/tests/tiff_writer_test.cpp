/*
 * Checks the multi-page TIFF writer byte for byte and through external readers. After the 8-byte
 * header, each page is laid out as strip data, a 22-byte block of two resolution rationals and
 * three BitsPerSample shorts, the producer text, the 20-byte date text, then the directory. The
 * 4-byte link after a directory is written only when the next page or finish arrives.
 * directoriesOf follows IFD offsets the way a reader does. The round-trip tests feed real bilevel,
 * JPEG and raw pages through tiffinfo, tiff2rgba and ImageMagick convert and compare the pixels
 * with the source pictures.
 */
#include "entity/tiff_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>

#include "entity/tests/writer_test_support.h"

namespace pellux {
namespace {

using testing::TempDir;

// One raw 12-byte directory entry. value holds either the inline value or the file offset of data
// that does not fit; a SHORT stored inline reads as its number when the padding bytes are zero.
struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};

// offset is where the directory starts; next is the offset of the following directory, and 0 on
// the last one.
struct Directory {
    uint32_t offset = 0;
    std::vector<uint16_t> tags;  // in file order
    std::map<uint16_t, Field> fields;
    uint32_t next = 0;
};

// Walks the directory chain of a little-endian TIFF as a reader would.
std::vector<Directory> directoriesOf(const std::vector<uint8_t>& file) {
    std::vector<Directory> chain;
    // The first directory's offset sits at byte 4, after the byte-order mark and the 42.
    uint32_t offset = testing::le32(file, 4);
    // The 100-directory cap stops the walk if a link loops back.
    while (offset != 0 && chain.size() < 100) {
        Directory directory;
        directory.offset = offset;
        const uint16_t count = testing::le16(file, offset);
        for (uint16_t i = 0; i < count; ++i) {
            // Entries follow the 2-byte count at 12 bytes each: tag, type, count, then value.
            const std::size_t at = offset + 2 + 12 * i;
            const uint16_t tag = testing::le16(file, at);
            directory.tags.push_back(tag);
            directory.fields[tag] = {testing::le16(file, at + 2), testing::le32(file, at + 4),
                                     testing::le32(file, at + 8)};
        }
        // The next link sits right after the last entry.
        directory.next = testing::le32(file, offset + 2 + 12 * count);
        offset = directory.next;
        chain.push_back(directory);
    }
    return chain;
}

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Values wrap modulo 256, and neighbouring bytes always differ by 31. The seed gives
        // different pages different bytes at the same position.
        bytes[i] = uint8_t(i * 31 + seed);
    }
    return bytes;
}

TiffWriter fixedClockWriter() {
    // A fixed clock makes the DateTime text, and so the whole file, the same on every run.
    return TiffWriter([] { return testing::fixedTime(); });
}

TEST(TiffWriterTest, MmrPageMatchesTheWorkedExample) {
    TempDir dir;
    const std::string path = dir.file("page.tif");
    TiffWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
    const std::vector<uint8_t> data = pattern(2000, 7);
    ASSERT_TRUE(writer.addPage(data, 1728, 2200));
    ASSERT_TRUE(writer.finish());

    const std::vector<uint8_t> file = testing::readBytes(path);
    // 2239 = 8 header + 2000 data + 22 value block + 15 producer text + 20 date text + 170
    // directory (2 + 14 × 12) + 4 link.
    ASSERT_EQ(file.size(), 2239u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "II");
    EXPECT_EQ(testing::le16(file, 2), 42);
    // The directory starts at 2065 = 8 + 2000 + 22 + 15 + 20.
    EXPECT_EQ(testing::le32(file, 4), 2065u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 8));
    // The X and Y resolution rationals sit right after the data, 200/1 each; the BitsPerSample
    // shorts fill 2024 to 2029 before the text at 2030.
    EXPECT_EQ(testing::le32(file, 2008), 200u);
    EXPECT_EQ(testing::le32(file, 2012), 1u);
    EXPECT_EQ(testing::le32(file, 2016), 200u);
    EXPECT_EQ(testing::le32(file, 2020), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2030])), "Korvane Pellux");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2045])), "2008:07:04 09:30:15");
    // The only page's link is zero, which ends the chain.
    EXPECT_EQ(testing::le32(file, 2235), 0u);

    const std::vector<Directory> chain = directoriesOf(file);
    ASSERT_EQ(chain.size(), 1u);
    const Directory& page = chain[0];
    // Tags must come out in ascending order, as TIFF readers require; T6Options (293) appears
    // because the page is Group 4.
    EXPECT_EQ(page.tags, (std::vector<uint16_t>{254, 256, 257, 259, 262, 273, 278, 279, 282, 283,
                                                293, 296, 305, 306}));
    struct Expected {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The types are TIFF LONG (4), SHORT (3), RATIONAL (5) and ASCII (2). Rationals and texts hold
    // offsets into the block before the directory, and each ASCII count includes its terminating
    // zero.
    const Expected expected[] = {
        {254, 4, 1, 2},     {256, 4, 1, 1728},  {257, 4, 1, 2200}, {259, 3, 1, 4},
        {262, 3, 1, 0},     {273, 4, 1, 8},     {278, 4, 1, 2200}, {279, 4, 1, 2000},
        {282, 5, 1, 2008},  {283, 5, 1, 2016},  {293, 4, 1, 0},    {296, 3, 1, 2},
        {305, 2, 15, 2030}, {306, 2, 20, 2045},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.tag);
        const Field& field = page.fields.at(e.tag);
        EXPECT_EQ(field.type, e.type);
        EXPECT_EQ(field.count, e.count);
        EXPECT_EQ(field.value, e.value);
    }

    // tiffinfo confirms that a real reader accepts the file and sees Group 4 compression.
    const testing::CommandResult info = testing::run("tiffinfo " + path);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("Image Width: 1728 Image Length: 2200"), std::string::npos);
    EXPECT_NE(info.output.find("CCITT Group 4"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Software: Korvane Pellux"), std::string::npos);
    EXPECT_NE(info.output.find("DateTime: 2008:07:04 09:30:15"), std::string::npos);
}

TEST(TiffWriterTest, SecondPageIsLinkedFromTheFirstDirectory) {
    TempDir dir;
    const std::string path = dir.file("two.tif");
    TiffWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
    ASSERT_TRUE(writer.addPage(pattern(2000, 1), 1728, 2200));
    ASSERT_TRUE(writer.addPage(pattern(500, 2), 1728, 1100));
    ASSERT_TRUE(writer.finish());

    const std::vector<uint8_t> file = testing::readBytes(path);
    // The second page's data starts right after the first link, at 2235 + 4 = 2239. Adding 500
    // data bytes, the 22-byte value block and the 15 and 20 text bytes gives 2796.
    const uint32_t second = 2235 + 4 + 500 + 22 + 15 + 20;
    EXPECT_EQ(testing::le32(file, 2235), second);
    // The file then ends with the second 170-byte directory and its zero link.
    EXPECT_EQ(file.size(), second + 170 + 4u);
    const std::vector<Directory> chain = directoriesOf(file);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].offset, second);
    EXPECT_EQ(chain[1].fields.at(273).value, 2239u);
    EXPECT_EQ(chain[1].fields.at(279).value, 500u);
    EXPECT_EQ(chain[1].fields.at(257).value, 1100u);

    const testing::CommandResult info = testing::run("tiffinfo " + path);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // tiffinfo prints directory offsets in lowercase hexadecimal, here 0xaec.
    EXPECT_NE(info.output.find("TIFF Directory at offset 0x" +
                               [&] {
                                   char hex[16];
                                   std::snprintf(hex, sizeof hex, "%x", second);
                                   return std::string(hex);
                               }()),
              std::string::npos)
        << info.output;
}

TEST(TiffWriterTest, EveryImageTypeGetsItsTagsAndDirectorySize) {
    struct Case {
        TiffImageType type;
        int32_t flavor;
        std::size_t entries;
        uint16_t compression, photometric;
        int t4Options;  // -1: no T4Options entry
        int t6Options;  // -1: no T6Options entry
    };
    // Entry counts trace as 13 base entries, one more for T4Options, T6Options or gray
    // BitsPerSample, and two more (BitsPerSample and SamplesPerPixel) for colour. The flavor
    // argument changes photometric in some types: bilevel raw gives 0 for flavor 0 and 1 for
    // flavor 5, and colour JPEG with flavor 1 gives 6, while gray raw gives 1 for either flavor.
    const Case cases[] = {
        {TiffImageType::kBilevelRaw, 0, 13, 1, 0, -1, -1},
        {TiffImageType::kBilevelRaw, 5, 13, 1, 1, -1, -1},
        {TiffImageType::kBilevelMh, 0, 14, 3, 0, 4, -1},
        {TiffImageType::kBilevelMr, 1, 14, 3, 1, 5, -1},
        {TiffImageType::kBilevelMmr, 0, 14, 4, 0, -1, 0},
        {TiffImageType::kGrayJpeg, 0, 14, 7, 1, -1, -1},
        {TiffImageType::kColorJpeg, 1, 15, 7, 6, -1, -1},
        {TiffImageType::kGrayRaw, 0, 14, 1, 1, -1, -1},
        {TiffImageType::kGrayRaw, 1, 14, 1, 1, -1, -1},
        {TiffImageType::kColorRaw, 1, 15, 1, 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TempDir dir;
        const std::string path = dir.file("page.tif");
        TiffWriter writer = fixedClockWriter();
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        ASSERT_TRUE(writer.setFormat(c.type, 300, 150, c.flavor));
        ASSERT_TRUE(writer.addPage(pattern(100, 3), 40, 20));
        ASSERT_TRUE(writer.finish());

        const std::vector<uint8_t> file = testing::readBytes(path);
        const std::size_t directorySize = 2 + 12 * c.entries;
        // Every type writes the same 22-byte value block and both texts, so only the directory
        // size changes the total.
        EXPECT_EQ(file.size(), 8 + 100 + 22 + 15 + 20 + directorySize + 4);
        const std::vector<Directory> chain = directoriesOf(file);
        ASSERT_EQ(chain.size(), 1u);
        const auto& fields = chain[0].fields;
        EXPECT_EQ(chain[0].tags.size(), c.entries);
        EXPECT_TRUE(std::is_sorted(chain[0].tags.begin(), chain[0].tags.end()));
        EXPECT_EQ(fields.at(259).value, c.compression);
        EXPECT_EQ(fields.at(262).value, c.photometric);
        EXPECT_EQ(fields.count(292), c.t4Options < 0 ? 0u : 1u);
        if (c.t4Options >= 0) {
            EXPECT_EQ(fields.at(292).value, uint32_t(c.t4Options));
        }
        EXPECT_EQ(fields.count(293), c.t6Options < 0 ? 0u : 1u);
        // The resolutions are stored as given, 300 horizontally and 150 vertically, not swapped.
        EXPECT_EQ(testing::le32(file, fields.at(282).value), 300u);
        EXPECT_EQ(testing::le32(file, fields.at(283).value), 150u);
        // The BitsPerSample block sits after the rationals whatever the type.
        const bool gray = c.type == TiffImageType::kGrayJpeg || c.type == TiffImageType::kGrayRaw;
        const bool colour =
            c.type == TiffImageType::kColorJpeg || c.type == TiffImageType::kColorRaw;
        const uint16_t bits = gray || colour ? 8 : 0;
        for (int sample = 0; sample < 3; ++sample) {
            // The three shorts start 16 bytes after the data, past the two 8-byte rationals. They
            // are zero for bilevel types and 8 for gray and colour.
            EXPECT_EQ(testing::le16(file, 8 + 100 + 16 + 2 * sample), bits);
        }
        if (colour) {
            EXPECT_EQ(fields.at(258).count, 3u);
            // Three shorts do not fit in the 4-byte slot, so colour points at the block; gray's
            // single short fits and is stored inline as 8.
            EXPECT_EQ(fields.at(258).value, 8u + 100 + 16);
            EXPECT_EQ(fields.at(277).value, 3u);
        } else if (gray) {
            EXPECT_EQ(fields.at(258).count, 1u);
            EXPECT_EQ(fields.at(258).value, 8u);
            EXPECT_EQ(fields.count(277), 0u);
        } else {
            EXPECT_EQ(fields.count(258), 0u);
        }
    }
}

TEST(TiffWriterTest, ImageTypeFollowsCompositionAndCompression) {
    struct Case {
        uint32_t composition, compression;
        TiffImageType type;
    };
    // Composition 1 or 2 with compression 1, 2, 4 or 8 picks the four bilevel encodings, and 8 or
    // 64 with 1 or 32 picks raw or JPEG gray and colour. Every other combination shown, including
    // bilevel with 32 and composition 4, yields kUnknown.
    const Case cases[] = {
        {1, 1, TiffImageType::kBilevelRaw}, {2, 2, TiffImageType::kBilevelMh},
        {1, 4, TiffImageType::kBilevelMr},  {2, 8, TiffImageType::kBilevelMmr},
        {1, 16, TiffImageType::kUnknown},   {1, 32, TiffImageType::kUnknown},
        {8, 32, TiffImageType::kGrayJpeg},  {64, 32, TiffImageType::kColorJpeg},
        {8, 1, TiffImageType::kGrayRaw},    {64, 1, TiffImageType::kColorRaw},
        {4, 32, TiffImageType::kUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tiffImageTypeFor(c.composition, c.compression), c.type)
            << c.composition << "/" << c.compression;
    }
}

TEST(TiffWriterTest, RefusedTypeLeavesAnEmptyFileAndNoWriter) {
    TempDir dir;
    const std::string path = dir.file("refused.tif");
    TiffWriter writer;
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    // A refused format leaves the writer with no format, so later pages and finish fail too, and
    // the file created by open stays at zero bytes.
    EXPECT_FALSE(writer.setFormat(TiffImageType::kUnknown, 200, 200, 0));
    EXPECT_FALSE(writer.addPage(pattern(10, 0), 8, 8));
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(TiffWriterTest, DocumentWithoutPagesStaysEmpty) {
    TempDir dir;
    const std::string path = dir.file("empty.tif");
    TiffWriter writer;
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
    // Empty page data is refused. finish with no page written fails and writes nothing, not even
    // the 8-byte header.
    EXPECT_FALSE(writer.addPage({}, 1728, 2200));
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(TiffWriterTest, OpenReportsFailureAndASecondOpen) {
    TempDir dir;
    TiffWriter writer;
    // A missing parent folder fails the open and leaves the writer free for the next open.
    EXPECT_EQ(writer.open(dir.file("missing/folder/x.tif")), OpenResult::kFailed);
    EXPECT_EQ(writer.open(dir.file("a.tif")), OpenResult::kOpened);
    // A writer holds one file: the second open is refused before anything is created.
    EXPECT_EQ(writer.open(dir.file("b.tif")), OpenResult::kAlreadyOpen);
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.tif")));
    EXPECT_FALSE(writer.addPage(pattern(10, 0), 8, 8)) << "no format set";
}

TEST(TiffWriterTest, PagesOfEverySizeKeepTheirBytesAtTheirStrips) {
    // Small pages are gathered with the tags, large ones go straight to the file: both must
    // land where their directories say.
    const std::vector<std::vector<uint8_t>> pages = {pattern(3000, 1), pattern(250000, 2),
                                                     pattern(5400, 3)};
    TempDir dir;
    const std::string path = dir.file("sizes.tif");
    TiffWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kColorJpeg, 300, 300, 0));
    for (const std::vector<uint8_t>& page : pages) {
        ASSERT_TRUE(writer.addPage(page, 100, 50));
    }
    ASSERT_TRUE(writer.finish());

    const std::vector<uint8_t> file = testing::readBytes(path);
    const std::vector<Directory> chain = directoriesOf(file);
    ASSERT_EQ(chain.size(), pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        // Each directory's strip offset and byte count must point at the exact page bytes,
        // whichever path the page took.
        const uint32_t offset = chain[page].fields.at(273).value;
        const uint32_t count = chain[page].fields.at(279).value;
        ASSERT_EQ(count, pages[page].size());
        ASSERT_LE(std::size_t(offset) + count, file.size());
        EXPECT_TRUE(std::equal(pages[page].begin(), pages[page].end(), file.begin() + offset));
    }
    EXPECT_EQ(chain.back().next, 0u);
}

TEST(TiffWriterTest, UnfinishedWriterLeavesTheLastLinkOut) {
    TempDir dir;
    const std::string path = dir.file("cut.tif");
    {
        TiffWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
        ASSERT_TRUE(writer.addPage(pattern(2000, 0), 1728, 2200));
    }
    // 2235 = 8 + 2000 + 22 + 15 + 20 + 170: everything except the final 4-byte link, which only
    // finish writes.
    EXPECT_EQ(std::filesystem::file_size(path), 2235u);
}

TEST(TiffWriterTest, ShortProducerIsStoredInTheEntry) {
    TempDir dir;
    const std::string path = dir.file("short.tif");
    TiffWriter writer = fixedClockWriter();
    ASSERT_EQ(writer.open(path), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
    writer.setProducer("abc");
    writer.setProducer("");  // keeps "abc"
    ASSERT_TRUE(writer.addPage(pattern(10, 0), 16, 16));
    ASSERT_TRUE(writer.finish());

    const std::vector<uint8_t> file = testing::readBytes(path);
    // The text still takes its place after the values, so the offsets stay as laid out.
    EXPECT_EQ(testing::le32(file, 4), 10u + 4 + 20 + 30);
    const testing::CommandResult info = testing::run("tiffinfo " + path);
    // The trailing newline checks that the stored text is exactly abc, with nothing after it.
    EXPECT_NE(info.output.find("Software: abc\n"), std::string::npos) << info.output;
}

TEST(TiffWriterTest, WriteFailureIsReportedAtFinish) {
    TiffWriter writer;
    // /dev/full opens normally, but every write to it fails with ENOSPC.
    ASSERT_EQ(writer.open("/dev/full"), OpenResult::kOpened);
    ASSERT_TRUE(writer.setFormat(TiffImageType::kBilevelMmr, 200, 200, 0));
    // addPage is expected to succeed even for a page this large, with the failure surfacing only
    // when finish reports the outcome.
    EXPECT_TRUE(writer.addPage(pattern(400000, 0), 1728, 2200));
    EXPECT_FALSE(writer.finish());
}

// Real pages through the writer, read back by libtiff (tiffinfo, ImageMagick) and compared
// pixel by pixel with the picture they were made from.
TEST(TiffWriterRoundTripTest, BilevelPagesDecodeToTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    const uint32_t width = testing::PageFixtures::kBilevelWidth;
    const uint32_t height = testing::PageFixtures::kBilevelHeight;
    // scheme selects which encoding the fixtures produce for each page; name is the compression
    // tiffinfo should report.
    struct Case {
        TiffImageType type;
        const char* scheme;  // nullptr: raw rows
        const char* name;
    };
    const Case cases[] = {
        {TiffImageType::kBilevelMmr, "g4", "CCITT Group 4"},
        {TiffImageType::kBilevelMh, "g3:1d:fill", "CCITT Group 3"},
        {TiffImageType::kBilevelMr, "g3:2d:fill", "CCITT Group 3"},
        {TiffImageType::kBilevelRaw, nullptr, "None"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const std::string path = dir.file("bilevel" + std::to_string(int(c.type)) + ".tif");
        TiffWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        // Raw PBM rows have 1 for black: white is zero.
        ASSERT_TRUE(writer.setFormat(c.type, 200, 200, 0));
        for (int page = 0; page < 2; ++page) {
            const std::vector<uint8_t> data = c.scheme == nullptr
                                                  ? testing::rasterOf(pages.bilevel[page])
                                                  : pages.ccitt(c.scheme, page);
            // The second page is half the size in each direction, so the dimensions are checked
            // page by page, not just for the first page.
            ASSERT_TRUE(writer.addPage(data, width >> page, height >> page));
        }
        ASSERT_TRUE(writer.finish());

        const testing::CommandResult info = testing::run("tiffinfo " + path);
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find(std::string("Compression Scheme: ") + c.name), std::string::npos)
            << info.output;
        for (int page = 0; page < 2; ++page) {
            const std::string rendered = path + std::to_string(page) + ".pbm";
            // The [page] suffix selects one page of the multi-page file, and a tolerance of 0
            // demands an exact bilevel match.
            const testing::CommandResult convert =
                testing::run("convert '" + path + "[" + std::to_string(page) + "]' " + rendered);
            ASSERT_EQ(convert.exitCode, 0) << convert.output;
            EXPECT_EQ(testing::differingPixels(rendered, pages.bilevel[page], 0), 0);
        }
    }
}

TEST(TiffWriterRoundTripTest, JpegPagesDecodeToTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    TempDir dir;
    // Both the gray and the colour run put the same JPEG stream on two pages, and each page must
    // decode on its own.
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        const std::string path = dir.file(gray ? "gray.tif" : "colour.tif");
        TiffWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        ASSERT_TRUE(writer.setFormat(gray ? TiffImageType::kGrayJpeg : TiffImageType::kColorJpeg,
                                     75, 75, 0));
        const std::vector<uint8_t> data =
            testing::readBytes(gray ? pages.grayJpeg : pages.colorJpeg);
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(writer.addPage(data, testing::PageFixtures::kJpegWidth,
                                       testing::PageFixtures::kJpegHeight));
        }
        ASSERT_TRUE(writer.finish());

        const testing::CommandResult info = testing::run("tiffinfo " + path);
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find("Compression Scheme: JPEG"), std::string::npos);
        for (int page = 0; page < 2; ++page) {
            const std::string rendered = path + std::to_string(page) + ".pnm";
            const testing::CommandResult convert =
                testing::run("convert '" + path + "[" + std::to_string(page) + "]' " + rendered);
            ASSERT_EQ(convert.exitCode, 0) << convert.output;
            // Decoders may round chroma differently by a step or two; nothing else may move.
            EXPECT_EQ(testing::differingPixels(rendered,
                                               gray ? pages.grayDecoded : pages.colorDecoded, 2),
                      0);
        }
    }
}

// Uncompressed grayscale and colour rows must come back from libtiff and ImageMagick as
// exactly the pixels that went in.
TEST(TiffWriterRoundTripTest, UncompressedPagesDecodeToTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    TempDir dir;
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        const std::string path = dir.file(gray ? "gray.tif" : "colour.tif");
        const std::string source = gray ? pages.grayDecoded : pages.colorDecoded;
        TiffWriter writer;
        ASSERT_EQ(writer.open(path), OpenResult::kOpened);
        // Composition 8 or 64 with compression 1 maps to the raw gray or colour type, as the
        // mapping test shows.
        ASSERT_TRUE(writer.setFormat(tiffImageTypeFor(gray ? 8 : 64, 1), 75, 75, 0));
        ASSERT_TRUE(writer.addPage(testing::rasterOf(source), testing::PageFixtures::kJpegWidth,
                                   testing::PageFixtures::kJpegHeight));
        ASSERT_TRUE(writer.finish());

        const testing::CommandResult info = testing::run("tiffinfo " + path);
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find("Compression Scheme: None"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(gray ? "Photometric Interpretation: min-is-black"
                                        : "Photometric Interpretation: RGB color"),
                  std::string::npos)
            << info.output;
        const std::string rgba = path + ".rgba.tif";
        // tiff2rgba decodes the raw rows through libtiff into a plain RGBA TIFF. convert then
        // drops the alpha channel so the result has the reference picture's channels.
        const testing::CommandResult unpacked = testing::run("tiff2rgba " + path + " " + rgba);
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
        const std::string rendered = path + ".pnm";
        const testing::CommandResult convert =
            testing::run("convert '" + rgba + "' -alpha off " + rendered);
        ASSERT_EQ(convert.exitCode, 0) << convert.output;
        // Raw pages allow no tolerance: every pixel must equal the source.
        EXPECT_EQ(testing::differingPixels(rendered, source, 0), 0);
    }
}

}  // namespace
}  // namespace pellux
