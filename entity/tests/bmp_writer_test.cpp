#include "entity/bmp_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "entity/tests/writer_test_support.h"

namespace pellux {
namespace {

using testing::TempDir;

TEST(BmpWriterTest, HeadersFollowBitCountAndResolution) {
    struct Case {
        uint32_t bits;
        uint32_t paletteEntries;
        uint32_t stride;  // for a 10-pixel row
    };
    const Case cases[] = {{1, 2, 4}, {8, 256, 12}, {24, 0, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        TempDir dir;
        const std::string path = dir.file("page.bmp");
        const uint32_t rowBytes = (10 * c.bits + 7) / 8;
        const std::vector<uint8_t> data(rowBytes * 3, 0x5A);
        ASSERT_TRUE(BmpWriter::write(path, {data, 10, 3, c.bits, 300}));

        const std::vector<uint8_t> file = testing::readBytes(path);
        const uint32_t pixelOffset = 14 + 40 + 4 * c.paletteEntries;
        ASSERT_EQ(file.size(), pixelOffset + 3 * c.stride);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(testing::le32(file, 2), file.size());
        EXPECT_EQ(testing::le32(file, 6), 0u);
        EXPECT_EQ(testing::le32(file, 10), pixelOffset);
        EXPECT_EQ(testing::le32(file, 14), 40u);
        EXPECT_EQ(testing::le32(file, 18), 10u);
        EXPECT_EQ(testing::le32(file, 22), 3u);
        EXPECT_EQ(testing::le16(file, 26), 1u);
        EXPECT_EQ(testing::le16(file, 28), c.bits);
        EXPECT_EQ(testing::le32(file, 30), 0u);
        EXPECT_EQ(testing::le32(file, 34), 3 * c.stride);
        EXPECT_EQ(testing::le32(file, 38), 11811u);  // 300 dpi in pixels per metre
        EXPECT_EQ(testing::le32(file, 42), 11811u);
        EXPECT_EQ(testing::le32(file, 46), 0u);
        EXPECT_EQ(testing::le32(file, 50), 0u);
        for (uint32_t entry = 0; entry < c.paletteEntries; ++entry) {
            const uint32_t expected =
                c.bits == 1 ? (entry == 0 ? 0x00FFFFFFu : 0u) : entry * 0x010101u;
            EXPECT_EQ(testing::le32(file, 54 + 4 * entry), expected) << entry;
        }
        const testing::CommandResult identify = testing::run("identify -format '%w %h %z' " + path);
        EXPECT_EQ(identify.exitCode, 0) << identify.output;
        EXPECT_EQ(identify.output, c.bits == 24 ? "10 3 8" : "10 3 " + std::to_string(c.bits));
    }
}

TEST(BmpWriterTest, RowsRunBottomUpWithZeroPadding) {
    TempDir dir;
    const std::string path = dir.file("rows.bmp");
    // Three 8-bit rows of 5 pixels: each padded with 3 zero bytes, last row first.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    ASSERT_TRUE(BmpWriter::write(path, {data, 5, 3, 8, 200}));
    const std::vector<uint8_t> file = testing::readBytes(path);
    const std::vector<uint8_t> pixels(file.begin() + 14 + 40 + 1024, file.end());
    EXPECT_EQ(pixels, (std::vector<uint8_t>{21, 22, 23, 24, 25, 0, 0, 0, 11, 12, 13, 14,
                                            15, 0,  0,  0,  1,  2, 3, 4, 5,  0,  0,  0}));
}

// Real pages as raw rows, read back by ImageMagick and compared with their source.
TEST(BmpWriterTest, RealPagesReadBackAsTheSourcePicture) {
    const testing::PageFixtures& pages = testing::pageFixtures();
    TempDir dir;
    struct Case {
        const char* name;
        std::string source;  // a PBM, PGM or PPM
        uint32_t bits;
        const char* rows;  // how the rows are taken from the source
    };
    const Case cases[] = {
        // PBM rows have 1 for black, as the palette's index 1.
        {"bilevel", pages.bilevel[1], 1, "pbm"},
        {"gray", pages.grayDecoded, 8, "pgm"},
        // Colour bytes are stored as received: the scanner's order is the file's.
        {"colour", pages.colorDecoded, 24, "bgr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::CommandResult size = testing::run("identify -format '%w %h' " + c.source);
        const uint32_t width = std::stoul(size.output);
        const uint32_t height = std::stoul(size.output.substr(size.output.find(' ')));
        std::vector<uint8_t> rows;
        if (std::string(c.rows) == "bgr") {
            const std::string raw = dir.file("rows.bgr");
            ASSERT_EQ(testing::run("convert " + c.source + " -depth 8 bgr:" + raw).exitCode, 0);
            rows = testing::readBytes(raw);
        } else {
            rows = testing::rasterOf(c.source);
        }
        const std::string path = dir.file(std::string(c.name) + ".bmp");
        ASSERT_TRUE(BmpWriter::write(path, {rows, width, height, c.bits, 200}));
        // BMP3: the Windows 3 form with the 40-byte information header.
        const testing::CommandResult info = testing::run("identify -format '%w %h %m' " + path);
        EXPECT_EQ(info.output, std::to_string(width) + " " + std::to_string(height) + " BMP3");
        EXPECT_EQ(testing::differingPixels(path, c.source, 0), 0);
    }
}

TEST(BmpWriterTest, UnusablePagesWriteNoPage) {
    TempDir dir;
    const std::vector<uint8_t> data(100, 0xFF);
    // Fewer bytes than the rows need: no file at all.
    EXPECT_FALSE(BmpWriter::write(dir.file("short.bmp"), {data, 100, 9, 8, 200}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("short.bmp")));
    // A size the 32-bit header fields cannot hold: no file.
    EXPECT_FALSE(BmpWriter::write(dir.file("huge.bmp"), {{}, 0x80000000u, 0, 24, 200}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("huge.bmp")));
    // A bit count without a bitmap form: the created file stays empty.
    EXPECT_FALSE(BmpWriter::write(dir.file("odd.bmp"), {data, 10, 2, 16, 200}));
    EXPECT_EQ(std::filesystem::file_size(dir.file("odd.bmp")), 0u);
    // A folder that does not exist, and a full disk.
    EXPECT_FALSE(BmpWriter::write(dir.file("missing/x.bmp"), {data, 10, 10, 8, 200}));
    EXPECT_FALSE(BmpWriter::write("/dev/full", {data, 10, 10, 8, 200}));
}

}  // namespace
}  // namespace pellux
