/*
 * Unit tests for the document helpers, each driven by a table of cases: XML escaping, fitting a
 * picture into a box, naming the document after its first page, publishing without replacing a
 * file, and reading a JPEG's size and shape from its header. Files live in a TempDir. Pages are
 * real JPEGs made with ImageMagick and cjpeg, and some are then edited byte by byte.
 */
#include <gtest/gtest.h>

#include "office/document_file.h"
#include "office/jpeg_info.h"
#include "office/odf_document.h"
#include "office_test_support.h"

namespace pellux::office {
namespace {

using testing::TempDir;

TEST(OfficeXml, EscapesMarkupAndRepairsText) {
    struct Case {
        // Each expected output is the whole escaped string, so a case also fails if anything is
        // added around the text.
        std::string in, out;
    } cases[] = {
        {"Desk_1.jpg", "Desk_1.jpg"},
        {"a&b <c> \"d\" 'e'", "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;"},
        {"Grüße 日本", "Grüße 日本"},
        {"bad\xff"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},                              // not UTF-8
        {"cut\xC3", "cut\xEF\xBF\xBD"},        // sequence cut short
        {"over\xC0\xAF", "over\xEF\xBF\xBD"},  // overlong "/"
        {"bell\x07", "bell\xEF\xBF\xBD"},      // not allowed in XML
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

TEST(OfficeLayout, ImagesKeepTheirShapeInsideTheBox) {
    struct Case {
        double aspect;
        // Sizes are in hundredths of a millimetre, as in Size, so the expected values are whole
        // numbers.
        Size box, out;
    } cases[] = {
        {0.5, {1000, 1000}, {500, 1000}},  // tall
        {2.0, {1000, 1000}, {1000, 500}},  // wide
        {1.0, {1000, 2000}, {1000, 1000}},
        {0.7071, {18000, 26700}, {18000, 25456}},  // A4-shaped scan on the text page
        {0.0, {1000, 1000}, {1000, 1000}},         // unknown shape: square
    };
    for (const auto& c : cases) {
        Size s = fitInto(c.aspect, c.box);
        EXPECT_EQ(s.width, c.out.width) << c.aspect;
        EXPECT_EQ(s.height, c.out.height) << c.aspect;
    }
}

TEST(OfficeNames, DocumentBesideTheFirstPageWithoutItsPageSuffix) {
    struct Case {
        const char* page;
        const char* base;
    } cases[] = {
        {"/s/Desk_20080704093015_1.jpg", "/s/Desk_20080704093015"},
        {"/s/Desk/20080704093015_12.jpg", "/s/Desk/20080704093015"},
        {"/s/photo.jpg", "/s/photo"},
        {"/s/_1.jpg", "/s/_1"},  // nothing would be left
        {"/s/.jpg", "/s/.jpg"},  // a hidden name is not an extension
        {"/s/x_a1.jpg", "/s/x_a1"},
        {"rel_3.jpg", "rel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentBase(c.page), c.base) << c.page;
    // Counter 1 gives the plain name; from 2 on the number goes in parentheses before the
    // extension.
    EXPECT_EQ(candidateName("/s/a", ".odt", 1), "/s/a.odt");
    EXPECT_EQ(candidateName("/s/a", ".odt", 2), "/s/a (2).odt");
}

// Desk.odt and Desk (2).odt exist already, so publish must reach the third candidate name.
TEST(OfficeNames, PublishingNeverReplacesAFile) {
    TempDir dir;
    const std::string base = dir.file("Desk");
    testing::writeFile(dir.file("Desk.odt"), "older");
    testing::writeFile(dir.file("Desk (2).odt"), "older 2");
    auto temp = createTempFile(base, ".odt");
    ASSERT_TRUE(temp);
    testing::writeFile(*temp, "new");
    auto published = publish(*temp, base, ".odt");
    ASSERT_TRUE(published);
    EXPECT_EQ(*published, dir.file("Desk (3).odt"));
    EXPECT_EQ(testing::readFile(dir.file("Desk.odt")), "older");
    EXPECT_EQ(testing::readFile(dir.file("Desk (2).odt")), "older 2");
    EXPECT_EQ(testing::readFile(*published), "new");
    // Exactly three names are left, so the temporary file was moved into place and none other
    // remains.
    EXPECT_EQ(testing::listFolder(dir.path()),
              (std::vector<std::string>{"Desk (2).odt", "Desk (3).odt", "Desk.odt"}));
}

TEST(OfficeJpeg, SizeAndShapeFromTheHeader) {
    TempDir dir;
    struct Case {
        const char* name;
        int width, height;
        const char* options;
        double aspect;
    } cases[] = {
        {"plain.jpg", 64, 48, "", 64.0 / 48},
        {"gray.jpg", 30, 90, "-grayscale", 30.0 / 90},
        {"progressive.jpg", 50, 40, "-progressive", 50.0 / 40},
        // 100 x 200 dpi: 200 pixels across are 2 inches, 100 down half an inch.
        {"density.jpg", 200, 100, "-density", 4.0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        std::string options = c.options;
        // "-density" is only a marker for this case and is not passed to cjpeg; the densities are
        // patched into the header afterwards.
        if (options.rfind("-density", 0) == 0)
            options.clear();
        testing::makeJpeg(path, c.width, c.height, 0, options);
        if (std::string(c.options).rfind("-density", 0) == 0) {
            // cjpeg writes a JFIF header of 1:1; set 100 x 200 dots per inch in it.
            std::string bytes = testing::readFile(path);
            // In a JFIF APP0 segment, "JFIF\0" follows SOI, the APP0 marker and the two-byte
            // length. The units byte (13) and the big-endian X and Y densities (14 to 17) come
            // after it.
            ASSERT_EQ(bytes.substr(6, 5), std::string("JFIF", 5));
            bytes[13] = 1;
            bytes[14] = 0, bytes[15] = char(100);
            bytes[16] = 0, bytes[17] = char(200);
            testing::writeFile(path, bytes);
        }
        auto info = readJpegInfo(path);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->width, uint32_t(c.width)) << c.name;
        EXPECT_EQ(info->height, uint32_t(c.height)) << c.name;
        EXPECT_NEAR(info->aspect(), c.aspect, 1e-9) << c.name;
    }
}

TEST(OfficeJpeg, AnythingElseIsRefused) {
    TempDir dir;
    const std::string good = dir.file("good.jpg");
    testing::makeJpeg(good, 32, 32, 0);
    const std::string bytes = testing::readFile(good);
    // The first baseline start-of-frame marker; the default cjpeg output is assumed to contain
    // one.
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);

    std::string zeroHeight = bytes;
    // After the marker, the two-byte length and the one-byte precision, bytes 5 and 6 hold the
    // big-endian height.
    zeroHeight[sof + 5] = 0, zeroHeight[sof + 6] = 0;
    std::string badLength = bytes;
    badLength[4] = 0, badLength[5] = 1;  // a segment shorter than its length field
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture at all"},
        {"soi only", "\xFF\xD8"},
        {"cut before frame", bytes.substr(0, sof + 4)},
        {"zero height", zeroHeight},
        {"bad length", badLength},
        {"endless fill", "\xFF\xD8" + std::string(100000, '\xFF')},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("case.jpg");
        testing::writeFile(path, c.bytes);
        EXPECT_FALSE(readJpegInfo(path)) << c.name;
    }
    EXPECT_FALSE(readJpegInfo(dir.file("missing.jpg")));
}

}  // namespace
}  // namespace pellux::office
