#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "entity/page_math.h"

namespace pellux {
namespace {

TEST(PageMath, BufferExpectedAndProgress) {
    struct Case {
        int32_t w, h;
        uint32_t composition, compression;
        int32_t s, e;
    } cases[] = {
        {100, 100, 8, 1, 11000, 10000},                           // grayscale raw
        {10, 10, 8, 32, 110, 6},                                  // grayscale JPEG
        {1728, 2200, 1, 8, 360 * 2200 * 2, 360 * 2200 * 2 / 10},  // MMR: ((5*1728/3)/8)=360
        {1728, 2200, 1, 2, 1584000, 198000},
        {1728, 2200, 1, 4, 1584000, 176000},
        {2480, 3508, 64, 32, 8184 * 3508, 8184 * 3508 / 18},  // colour JPEG at 300 dpi
        {0, 100, 8, 1, 0, 0},
        {100, 100, 8, 99, 11000, -1},  // unknown compression
        {100, 100, 3, 1, 0, 0},        // unknown composition: no bits per pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " comp " << c.compression);
        EXPECT_EQ(pageBufferSize(c.w, c.h, c.composition, c.compression), c.s);
        EXPECT_EQ(expectedSize(c.s, c.compression), c.e);
    }
    EXPECT_EQ(pageProgress(5000, 10000), 50);
    EXPECT_EQ(pageProgress(20000, 10000), 99);
    EXPECT_EQ(pageProgress(50, 6), -1);
    EXPECT_EQ(pageProgress(50, -1), -1);
}

TEST(PageMath, SizesFromTheNetworkNeverOverflow) {
    // Values a scanner could announce: negative when read as signed, or products past 2^31.
    EXPECT_EQ(pageBufferSize(-1, 100, 8, 1), -1);
    EXPECT_EQ(pageBufferSize(100, -1, 8, 1), -1);
    EXPECT_EQ(pageBufferSize(60000, 60000, 64, 1), -1);
    EXPECT_EQ(pageBufferSize(0x7FFFFFFF, 1, 64, 8), -1);
    EXPECT_EQ(pageLines(0x7FFFFFFF, 10, 64, 1, 5, -1), 0);
    EXPECT_EQ(pageDataLength(0x7FFFFFFF, 0x7FFFFFFF, 64, 1, 1000, 1000), 0);
    // The length handed to a writer never exceeds what the buffer holds.
    EXPECT_EQ(pageDataLength(100, 50, 8, 1, 2000, 1500), 1500);
    EXPECT_EQ(pageDataLength(100, 50, 8, 32, 2000, 1500), 1500);
}

TEST(PageMath, RawPagesAreCutToTheRowsReceived) {
    // 2550 x 3300 black and white, 319 bytes a row, data for 1000 rows.
    const int32_t s = pageBufferSize(2550, 3300, 1, 1);
    EXPECT_EQ(pageLines(2550, 3300, 1, 1, 1000 * 319, s), 1000);
    EXPECT_EQ(pageDataLength(2550, 1000, 1, 1, 1000 * 319, s), 319000);
    // Complete data keeps the declared height; other compressions always do.
    EXPECT_EQ(pageLines(2550, 3300, 1, 1, 3300 * 319, s), 3300);
    EXPECT_EQ(pageLines(2550, 3300, 1, 8, 10, s), 3300);
    EXPECT_EQ(pageLines(0, 3300, 1, 8, 10, s), -1);
}

TEST(PageMath, WriteConditions) {
    EXPECT_FALSE(pageIsWritten(0, 10, 8, 1, 0, 1000));
    EXPECT_TRUE(pageIsWritten(10, 10, 8, 1, 0, 0));      // not colour
    EXPECT_TRUE(pageIsWritten(10, 10, 64, 32, 0, 0));    // colour JPEG
    EXPECT_TRUE(pageIsWritten(10, 10, 64, 1, 1, 0));     // planar
    EXPECT_FALSE(pageIsWritten(10, 10, 64, 1, 0, 299));  // colour raw too small
    EXPECT_TRUE(pageIsWritten(10, 10, 64, 1, 0, 300));
}

TEST(PageMath, JpegHeightFix) {
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x09, 0xF6};
    fixJpegHeight(jpeg.data(), jpeg.size(), 3300);
    EXPECT_EQ(jpeg[7], 0x0C);
    EXPECT_EQ(jpeg[8], 0xE4);
    std::vector<uint8_t> none = {0xFF, 0xD8, 0xFF, 0xC2, 0, 0, 0, 0, 0};
    auto copy = none;
    fixJpegHeight(none.data(), none.size(), 3300);
    EXPECT_EQ(none, copy);
    // A header cut off by the end of the data is changed only inside the data.
    std::vector<uint8_t> cut = {0xFF, 0xC0, 0, 0, 0, 0, 0, 0xAA};
    fixJpegHeight(cut.data(), 6, 3300);
    EXPECT_EQ(cut[5], 0x0C);
    EXPECT_EQ(cut[6], 0);
}

TEST(PageMath, TimeStampAndNameParts) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(timeStamp(1215163815), "20080704093015");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Office", "Office"}, {"../../etc", ".._.._etc"},
                 {"a/b", "a_b"},       {"..", "_"},
                 {".", "_"},           {"", ""},
                 {"x\\y", "x_y"},      {"My Documents", "My Documents"}};
    for (const auto& c : cases)
        EXPECT_EQ(safeNamePart(c.in), c.out);
}

}  // namespace
}  // namespace pellux
