/*
 * Exercises ScanJob, the per-document writer that turns a scanner's page bytes into JPEG, BMP,
 * TIFF, PDF or hand-over documents, and the entity request path that drives it. ScanJobTest builds
 * a DeviceRecord and PreferenceRecord, creates a job through start(), feeds pages through page()
 * (startPage, chunked saveData, endPage) and calls finish(). Results are checked through files on
 * disk, the RecordingLauncher's launches, recorded message-box texts and system tools run through
 * run(). EntityScanTest drives the same flow end to end through
 * EntityHandler::RequestEntityService with raw record pointers, from StartJob to PopJobOutcome.
 */
#include "entity/scanjob.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/requests.h"
#include "entity/handler.h"
#include "entity/handover.h"
#include "entity/tests/entity_test_env.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/timer_service.h"

namespace pellux {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

constexpr int64_t kJuly4th = 1215163815;  // 2008-07-04 09:30:15 UTC
constexpr uint32_t kAddress = 0xC0A8000Au;

// Each launch as its argument vector, program first, so that argument boundaries show.
class RecordingLauncher : public platform::Launcher {
public:
    // Records the launch and always reports success, so no test depends on a real program
    // starting.
    bool start(const std::string& program, const std::vector<std::string>& args) override {
        // Putting the program first and each argument in its own element lets tests compare exact
        // argument boundaries; a path with blanks stays one element.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        launches.push_back(argv);
        return true;
    }
    std::vector<std::vector<std::string>> launches;
};

// Runs a shell command and returns its combined stdout and stderr, or an empty string if popen
// fails; tool exit codes are not returned, so tests check output text instead.
std::string run(const std::string& command) {
    std::string out;
    // The test's private PATH holds only fake programs: tools come from the system folders.
    const std::string full = "PATH=/usr/bin:/bin " + command + " 2>&1";
    if (FILE* p = popen(full.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Reads in 4096-byte chunks until fread returns 0 so output of any length is collected.
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Returns a file's full contents as bytes for byte-level comparisons against what a job wrote.
std::vector<uint8_t> bytesOf(const std::string& path) {
    auto chars = testing::readFile(path);
    return std::vector<uint8_t>(chars.begin(), chars.end());
}

// A real baseline JPEG made by a tool we did not write.
std::vector<uint8_t> makeJpeg(const std::string& dir, int w, int h, bool gray) {
    // Each call overwrites dir/src.jpg and returns its bytes. The fixed seed makes the plasma
    // image the same on every run, and "-interlace none" keeps it a baseline JPEG with a single
    // frame header.
    const std::string path = dir + "/src.jpg";
    run("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
        " plasma:fractal -seed 7 " + (gray ? "-colorspace Gray " : "") +
        "-quality 85 -interlace none " + path);
    return bytesOf(path);
}

// Fixture for direct ScanJob tests: a temporary environment with a Scans folder, a device whose
// prefix is "Office", zeroed preferences, and global launcher and message-box hooks pointed at
// this fixture.
class ScanJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With TZ set to UTC, kJuly4th always formats as 20080704093015 in file names, whatever
        // the host's zone; tzset applies the change to this process.
        m_env.set("TZ", "UTC");
        tzset();
        m_folder = m_env.root() + "/Scans";
        fs::create_directories(m_folder);
        copyText(m_device.filePrefix, "Office");
        // The trailing slash matches how the save folder is stored in the device record, as the
        // destination entries below do too.
        copyText(m_device.saveFolder, m_folder + "/");
        m_device.discovery.address = kAddress;
        // Zeroing the whole record means no destination is in use until addDestination fills one,
        // so a job defaults to the device's own folder.
        std::memset(m_preferences.get(), 0, sizeof(PreferenceRecord));
        platform::setLauncher(&m_launcher);
        // Each message box is answered with IDOK at once and its text kept in m_boxes, so a job
        // never blocks on a dialog.
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            m_boxes.push_back(r.text);
            return platform::IDOK;
        });
    }
    // Clears every global hook SetUp or a test installed, so a later test never sees this
    // fixture's launcher, answerer or office library.
    void TearDown() override {
        platform::setLauncher(nullptr);
        platform::setMessageBoxAnswerer(nullptr);
        Handover::setOfficeLibraryForTesting("");
    }

    // Builds a document start record at 300 dpi; an empty destination leaves the first destination
    // slot as an empty string.
    DocumentStartRecord document(uint32_t fileType, uint32_t composition, uint32_t compression,
                                 const std::string& destination = "") {
        DocumentStartRecord d{};
        d.fileType = fileType;
        d.composition = composition;
        d.compression = compression;
        d.xResolution = d.yResolution = 300;
        copyText(d.destinations[0], destination);
        return d;
    }

    // Fills one destination slot and marks it in use. Position is the slot plus one, so slot 0
    // becomes position 1. frontPanel picks the front-panel list instead of the available list.
    void addDestination(int slot, const std::string& name, const std::string& path,
                        const std::string& folder, bool frontPanel = false) {
        DestinationEntry& e =
            frontPanel ? m_preferences->frontPanel[slot] : m_preferences->available[slot];
        e.inUse = 1;
        e.position = slot + 1;
        copyText(e.name, name);
        copyText(e.applicationPath, path);
        copyText(e.saveFolder, folder);
    }

    // The constructor reports through its out parameter whether it had to fall back to the default
    // folder; the flag is kept in m_fallback for the test to check.
    std::unique_ptr<ScanJob> start(const DocumentStartRecord& d) {
        bool fallback = false;
        auto job = std::make_unique<ScanJob>(m_device, m_preferences.get(), d, kJuly4th, fallback);
        m_fallback = fallback;
        return job;
    }

    // Sends one page. Data goes in block-sized pieces with the last one shorter: 319000 bytes in
    // blocks of 7000 make 45 full calls and one of 4000. endHeight lets a caller report a final
    // height different from the one announced at start.
    static void page(ScanJob& job, const std::vector<uint8_t>& data, int w, int h,
                     int endHeight = -1, size_t block = 7000) {
        job.startPage(w, h);
        for (size_t at = 0; at < data.size(); at += block)
            job.saveData(data.data() + at, uint32_t(std::min(block, data.size() - at)));
        job.endPage(w, endHeight < 0 ? h : endHeight);
    }

    // Lists every entry under dir recursively, relative and sorted, so a subfolder shows up as its
    // own entry before its files.
    std::vector<std::string> files(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.push_back(fs::relative(entry.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempEnv m_env;
    std::string m_folder;
    DeviceRecord m_device{};
    std::unique_ptr<PreferenceRecord> m_preferences = std::make_unique<PreferenceRecord>();
    RecordingLauncher m_launcher;
    std::vector<std::string> m_boxes;
    bool m_fallback = false;
};

using Names = std::vector<std::string>;
using Launches = std::vector<Names>;

// Scheme 0 puts prefix, timestamp and page number in one file name; scheme 1 makes a folder named
// after the prefix and puts the timestamp and page number inside it.
TEST_F(ScanJobTest, NamesFilesByEitherScheme) {
    const auto jpeg = makeJpeg(m_env.root(), 64, 48, false);
    for (uint8_t scheme : {0, 1}) {
        SCOPED_TRACE(int(scheme));
        // Empties the folder on each pass so the listing shows only this scheme's files.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_device.namingScheme = scheme;
        auto job = start(document(filetype::kJpeg, composition::kColor, compression::kJpeg));
        page(*job, jpeg, 64, 48);
        page(*job, jpeg, 64, 48);
        job->finish();
        if (scheme == 0) {
            EXPECT_EQ(files(m_folder),
                      (Names{"Office_20080704093015_1.jpg", "Office_20080704093015_2.jpg"}));
        } else {
            EXPECT_EQ(files(m_folder), (Names{"Office", "Office/20080704093015_1.jpg",
                                              "Office/20080704093015_2.jpg"}));
        }
    }
    // The same job as a PDF gives one file.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    m_device.namingScheme = 0;
    auto job = start(document(filetype::kPdf, composition::kColor, compression::kJpeg));
    page(*job, jpeg, 64, 48);
    page(*job, jpeg, 64, 48);
    job->finish();
    EXPECT_EQ(files(m_folder), Names{"Office_20080704093015.pdf"});
    const std::string pdf = m_folder + "/Office_20080704093015.pdf";
    // qpdf checks the PDF's structure; pdfinfo then confirms that the two JPEG pages became two
    // pages of one PDF.
    EXPECT_NE(run("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
    const std::string info = run("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    // Searches only after "Pages:" so a " 2" elsewhere in the output cannot satisfy the check.
    EXPECT_NE(info.find(" 2\n", info.find("Pages:")), std::string::npos) << info;
}

TEST_F(ScanJobTest, JpegPagesAreTheScannersBytesWithTheHeightFixed) {
    auto jpeg = makeJpeg(m_env.root(), 80, 60, true);
    // The scanner did not know the height when it began: the frame header says 0.
    size_t sof = 0;
    // Finds the baseline frame header (FF C0). Its length takes two bytes and the sample precision
    // one, so the height sits at offsets 5 and 6, high byte first.
    while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        ++sof;
    jpeg[sof + 5] = 0;
    jpeg[sof + 6] = 0;
    auto job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg));
    page(*job, jpeg, 80, 60);
    job->finish();
    const auto written = bytesOf(m_folder + "/Office_20080704093015_1.jpg");
    // Same size as the input shows the job stores the scanner's bytes as they are; only the height
    // changes.
    ASSERT_EQ(written.size(), jpeg.size());
    EXPECT_EQ(written[sof + 5], 0);
    // A height of 60 fits in the low byte, so the high byte stays 0 and the low byte becomes 60.
    EXPECT_EQ(written[sof + 6], 60);
    // A decoder we did not write reads the stored page at its real size.
    const std::string pnm = m_env.root() + "/page.pgm";
    run("djpeg -pnm -outfile '" + pnm + "' '" + m_folder + "/Office_20080704093015_1.jpg'");
    const auto decoded = bytesOf(pnm);
    // A binary PGM header gives the width and height djpeg decoded, so the stored page must read
    // as 80 x 60.
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 9), "P5\n80 60\n");

    // 3300 lines: 0x0C, 0xE4.
    std::vector<uint8_t> header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11,
                                   0x08, 0x00, 0x00, 0x09, 0xF6};
    // A header-only stream is enough; pageFile() is read without finish(), so the height is fixed
    // while the page ends. 3300 is 12 * 256 + 228.
    auto second = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg));
    page(*second, header, 2550, 3300);
    const auto fixed = bytesOf(second->pageFile());
    EXPECT_EQ(fixed[7], 0x0C);
    EXPECT_EQ(fixed[8], 0xE4);
}

// One bit per pixel over 2550 pixels needs 319 bytes a row, rounding 318.75 up. 1000 rows are sent
// of the 3300 announced, so every format must come out 1000 rows high.
TEST_F(ScanJobTest, RawPagesAreCutToTheRowsReceived) {
    // 2550 x 3300 black and white, data for 1000 rows of 319 bytes.
    std::vector<uint8_t> rows(1000 * 319);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t((i / 319) % 2 ? 0xF0 : 0x0F);
    for (uint32_t type : {filetype::kBmp, filetype::kTiff, filetype::kPdf}) {
        SCOPED_TRACE(type);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        auto job = start(document(type, composition::kBlackWhite, compression::kNone));
        page(*job, rows, 2550, 3300);
        job->finish();
        if (type == filetype::kBmp) {
            const std::string bmp = m_folder + "/Office_20080704093015_1.bmp";
            EXPECT_EQ(run("identify -format '%w %h' '" + bmp + "'"), "2550 1000");
        } else if (type == filetype::kTiff) {
            const std::string info = run("tiffinfo '" + m_folder + "/Office_20080704093015.tif'");
            EXPECT_NE(info.find("Image Width: 2550 Image Length: 1000"), std::string::npos) << info;
        } else {
            const std::string pdf = m_folder + "/Office_20080704093015.pdf";
            EXPECT_NE(run("qpdf --check '" + pdf + "'").find("No syntax or stream encoding"),
                      std::string::npos);
            // The two spaces match the column spacing pdfimages prints between width and height.
            EXPECT_NE(run("pdfimages -list '" + pdf + "'").find("2550  1000"), std::string::npos);
        }
    }
}

// Uncompressed grayscale and colour pages are written as what they are, so viewers open them.
TEST_F(ScanJobTest, UncompressedGrayAndColourPagesOpenInViewers) {
    // Pairs each composition with its bytes per pixel and the text tiffinfo and pdfimages are
    // expected to show for it.
    struct Case {
        uint32_t composition;
        int bytesPerPixel;
        const char* tiffPhotometric;
        const char* pdfColour;
    };
    const Case cases[] = {
        {composition::kGray, 1, "min-is-black", "gray"},
        {composition::kColor, 3, "RGB color", "rgb"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rows(size_t(40 * 30 * c.bytesPerPixel));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 7);
        for (uint32_t type : {filetype::kTiff, filetype::kPdf}) {
            SCOPED_TRACE(std::to_string(c.composition) + "/" + std::to_string(type));
            fs::remove_all(m_folder);
            fs::create_directories(m_folder);
            auto job = start(document(type, c.composition, compression::kNone));
            page(*job, rows, 40, 30);
            job->finish();
            if (type == filetype::kTiff) {
                const std::string tif = m_folder + "/Office_20080704093015.tif";
                const std::string info = run("tiffinfo '" + tif + "'");
                EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
                EXPECT_NE(info.find(c.tiffPhotometric), std::string::npos) << info;
                // tiff2rgba has to decode every pixel, so "ok" proves a viewer can read the file,
                // not just its tags.
                EXPECT_EQ(run("tiff2rgba '" + tif + "' '" + m_env.root() + "/out.tif' && echo ok"),
                          "ok\n");
            } else {
                const std::string pdf = m_folder + "/Office_20080704093015.pdf";
                // The image row of "pdfimages -list": page num type width height color comp
                // bpc enc ...
                const std::string list = run("pdfimages -list '" + pdf + "'");
                std::istringstream rows(list);
                std::string row;
                std::vector<std::string> fields;
                while (std::getline(rows, row)) {
                    std::istringstream words(row);
                    // Splits the row into whitespace-separated words; the last row whose third
                    // word is "image" is kept.
                    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
                    if (w.size() > 8 && w[2] == "image")
                        fields = w;
                }
                ASSERT_FALSE(fields.empty()) << list;
                // Fields 3 to 8 are width, height, colour, components, bits per component and
                // encoding; "image" as the encoding means the samples are stored without a filter.
                EXPECT_EQ(std::vector<std::string>(fields.begin() + 3, fields.begin() + 9),
                          (std::vector<std::string>{"40", "30", c.pdfColour,
                                                    std::to_string(c.bytesPerPixel), "8", "image"}))
                    << list;
                // Renders at 10 dpi only to prove the page draws; the output image is not checked.
                EXPECT_EQ(
                    run("pdftoppm -r 10 '" + pdf + "' '" + m_env.root() + "/page' && echo ok"),
                    "ok\n");
            }
        }
    }
}

TEST_F(ScanJobTest, ProducerTextsComeFromTheEntityDataFile) {
    // Saves the real executable directory so it can be restored after the jobs have read the data
    // file.
    const std::string binDir = platform::executableDir();
    const std::string dataDir = m_env.root() + "/bin";
    // The job reads the producer strings from the [ImageTag] section of PXCET.dat in the
    // executable directory, which is redirected to this test's folder.
    std::ofstream(dataDir + "/PXCET.dat")
        << "[ImageTag]\nPDFProducer=Pellux PDF Maker\nTIFFProducer=Pellux TIFF Maker\n";
    platform::setExecutableDirForTesting(dataDir);
    const std::vector<uint8_t> rows(319 * 10, 0x0F);
    for (uint32_t type : {filetype::kTiff, filetype::kPdf}) {
        auto job = start(document(type, composition::kBlackWhite, compression::kNone));
        page(*job, rows, 2550, 10);
        job->finish();
    }
    // Restored before the checks so a failed expectation cannot leave the override in place.
    platform::setExecutableDirForTesting(binDir);
    const std::string tiff = run("tiffinfo '" + m_folder + "/Office_20080704093015.tif'");
    EXPECT_NE(tiff.find("Software: Pellux TIFF Maker"), std::string::npos) << tiff;
    const std::string pdf = run("pdfinfo '" + m_folder + "/Office_20080704093015.pdf'");
    const size_t producer = pdf.find("Producer:");
    ASSERT_NE(producer, std::string::npos) << pdf;
    // 9 is the length of "Producer:", and 17 is the 16 characters of "Pellux PDF Maker" plus the
    // newline, so the match is the whole value.
    EXPECT_EQ(pdf.substr(pdf.find_first_not_of(' ', producer + 9), 17), "Pellux PDF Maker\n")
        << pdf;
}

TEST_F(ScanJobTest, OversizedAndEarlyDataIsDroppedNotWritten) {
    auto job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg));
    std::vector<uint8_t> block(80000, 0xAB);
    // Data before any page has no buffer.
    EXPECT_EQ(job->saveData(block.data(), uint32_t(block.size())), -1);
    job->startPage(10, 10);  // S = 110
    EXPECT_EQ(job->saveData(block.data(), 100), -1);
    EXPECT_EQ(job->saveData(block.data(), 80000), -1);
    job->endPage(10, 10);
    // The file's size comes from the page's dimensions, not from the rejected data passed in.
    EXPECT_EQ(fs::file_size(job->pageFile()), 110u);
    // A page the 32-bit arithmetic cannot size gets no buffer and writes an empty file.
    job->startPage(0x7FFFFFFF, 0x7FFFFFFF);
    job->saveData(block.data(), 80000);
    job->endPage(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(fs::file_size(job->pageFile()), 0u);
}

// A BMP page takes all its rows from the page buffer, also those the scanner never sent: after
// a full page, a short one shows zeros there, not the rows of the page before.
TEST_F(ScanJobTest, AShortPageNeverShowsTheLastPagesBytes) {
    // 1000 x 1000 grey: a buffer of megabytes, kept from page to page.
    auto job = start(document(filetype::kBmp, composition::kGray, compression::kMMR));
    // Blocks of 80000 make the first page 12 full calls and one of 40000, filling every row with
    // 0xAB.
    page(*job, std::vector<uint8_t>(1000000, 0xAB), 1000, 1000, -1, 80000);  // every row
    page(*job, std::vector<uint8_t>(1000, 0x11), 1000, 1000);                // one row
    job->finish();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const auto bmp = bytesOf(m_folder + "/Office_20080704093015_" + std::to_string(n) + ".bmp");
        ASSERT_GT(bmp.size(), 54u);
        // Bytes 10 to 13 of a BMP hold the offset of the pixel data, little-endian; everything
        // from there to the end is pixels.
        const uint32_t pixels = uint32_t(bmp[10]) | uint32_t(bmp[11]) << 8 |
                                uint32_t(bmp[12]) << 16 | uint32_t(bmp[13]) << 24;
        ASSERT_EQ(bmp.size() - pixels, 1000000u);
        const auto from = bmp.begin() + long(pixels);
        // Page 2 must have none of page 1's 0xAB bytes; its one sent row gives exactly 1000 bytes
        // of 0x11.
        EXPECT_EQ(std::count(from, bmp.end(), uint8_t(0xAB)), n == 1 ? 1000000 : 0);
        EXPECT_EQ(std::count(from, bmp.end(), uint8_t(0x11)), n == 1 ? 0 : 1000);
    }
}

TEST_F(ScanJobTest, PrefixCannotLeaveTheFolder) {
    // A prefix of parent-folder steps tests that neither naming scheme lets a file name reach
    // outside the save folder.
    copyText(m_device.filePrefix, "../../escape");
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, true);
    for (uint8_t scheme : {0, 1}) {
        m_device.namingScheme = scheme;
        auto job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg));
        page(*job, jpeg, 16, 16);
        job->finish();
        // The textual check catches a name that starts elsewhere; the canonical check resolves
        // ".." and links and catches one that only looks inside.
        EXPECT_EQ(job->pageFile().rfind(m_folder + "/", 0), 0u) << job->pageFile();
        EXPECT_EQ(
            fs::canonical(job->pageFile()).string().rfind(fs::canonical(m_folder).string(), 0), 0u);
    }
    EXPECT_FALSE(fs::exists(m_env.root() + "/escape_20080704093015_1.jpg"));
}

TEST_F(ScanJobTest, DestinationChosenOnThePanelDecidesFolderAndLaunch) {
    const std::string viewerFolder = m_env.root() + "/ViewerScans";
    fs::create_directories(viewerFolder);
    // Slot 0 of the available list names an application; slot 1 of the front panel names a folder.
    addDestination(0, "1Image Viewer", "/usr/bin/eog", viewerFolder + "/");
    addDestination(1, "0My Documents", m_env.documents(), m_env.documents() + "/", true);
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, true);

    // An application destination gets every page, open-after-scan or not.
    m_device.openAfterScan = 0;
    // The lower-case name still finds "1Image Viewer", so destination names match without regard
    // to case.
    auto job =
        start(document(filetype::kJpeg, composition::kGray, compression::kJpeg, "1image viewer"));
    page(*job, jpeg, 16, 16);
    page(*job, jpeg, 16, 16);
    job->finish();
    // The application is launched once per page with only the page's path, even though
    // openAfterScan is 0.
    EXPECT_EQ(m_launcher.launches,
              (Launches{{"/usr/bin/eog", viewerFolder + "/Office_20080704093015_1.jpg"},
                        {"/usr/bin/eog", viewerFolder + "/Office_20080704093015_2.jpg"}}));

    // A folder destination opens the page with its associated application only on request.
    m_launcher.launches.clear();
    m_device.openAfterScan = 1;
    // A folder destination launches nothing unless openAfterScan is set; then each page goes to
    // xdg-open in that destination's folder.
    job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg, "0My Documents"));
    page(*job, jpeg, 16, 16);
    EXPECT_EQ(m_launcher.launches,
              (Launches{{"xdg-open", m_env.documents() + "/Office_20080704093015_1.jpg"}}));

    // A name the device does not know leaves the device's own folder in charge.
    m_launcher.launches.clear();
    job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg, "1Unknown"));
    page(*job, jpeg, 16, 16);
    // The unknown name falls through to the device's save folder, and openAfterScan, still 1,
    // opens the page there.
    EXPECT_EQ(m_launcher.launches,
              (Launches{{"xdg-open", m_folder + "/Office_20080704093015_1.jpg"}}));
}

TEST_F(ScanJobTest, DocumentsOpenWithTheAssociatedApplicationOnlyWhenAsked) {
    addDestination(0, "1Image Viewer", "/usr/bin/eog", m_folder + "/");
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, true);
    // Covers all four combinations of openAfterScan and multi-page document type.
    for (int open : {0, 1}) {
        for (uint32_t type : {filetype::kTiff, filetype::kPdf}) {
            m_launcher.launches.clear();
            m_device.openAfterScan = open;
            auto job =
                start(document(type, composition::kGray, compression::kJpeg, "1Image Viewer"));
            page(*job, jpeg, 16, 16);
            job->finish();
            const std::string file =
                m_folder + "/Office_20080704093015" + (type == filetype::kTiff ? ".tif" : ".pdf");
            // A TIFF or PDF is never given to the destination's application; it goes to xdg-open
            // once, and only when openAfterScan is set.
            EXPECT_EQ(m_launcher.launches, (open ? Launches{{"xdg-open", file}} : Launches{}))
                << type << " open " << open;
        }
    }
}

TEST_F(ScanJobTest, OfficeGetsThePagesInOneCallAtTheEnd) {
    addDestination(0, "1Microsoft Office Word", "/opt/office/word", m_folder + "/");
    const std::string log = m_env.root() + "/office.log";
    // The fake office library writes its calls to the file named by this variable, so the test can
    // read what the hand-over passed.
    m_env.set("PELLUX_FAKE_QTOLE_LOG", log);
    Handover::setOfficeLibraryForTesting(FAKE_QTOLE_PATH);
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, true);
    auto job = start(document(filetype::kJpeg, composition::kGray, compression::kJpeg,
                              "1Microsoft Office Word"));
    for (int i = 0; i < 3; ++i)
        page(*job, jpeg, 16, 16);
    // No page is handed over while the scan runs; the launcher stays unused throughout.
    EXPECT_TRUE(m_launcher.launches.empty());
    job->finish();
    const std::string base = m_folder + "/Office_20080704093015";
    const auto text = testing::readFile(log);
    EXPECT_EQ(
        std::string(text.begin(), text.end()),
        "kind=1 count=3 a=0 b=2\n" + base + "_1.jpg\n" + base + "_2.jpg\n" + base + "_3.jpg\n");
}

TEST_F(ScanJobTest, LibreOfficeWriterGetsOneDocumentBesideThePages) {
    addDestination(0, "1LibreOffice Writer", "/usr/bin/libreoffice", m_folder + "/");
    // The real office library is loaded here, not the fake one.
    Handover::setOfficeLibraryForTesting(PELLUX_BIN_DIR "/libqtole.so");
    // The library opens the document with xdg-open from PATH: a stand-in that does nothing.
    m_env.install("xdg-open");
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, true);
    auto job = start(
        document(filetype::kJpeg, composition::kGray, compression::kJpeg, "1LibreOffice Writer"));
    for (int i = 0; i < 3; ++i)
        page(*job, jpeg, 16, 16);
    EXPECT_TRUE(m_launcher.launches.empty());
    job->finish();
    // An empty m_boxes shows the hand-over completed without showing any error to the user.
    EXPECT_TRUE(m_boxes.empty());
    const std::string base = "Office_20080704093015";
    EXPECT_EQ(files(m_folder),
              (Names{base + ".odt", base + "_1.jpg", base + "_2.jpg", base + "_3.jpg"}));
    const std::string listing = run("unzip -Z1 '" + m_folder + "/" + base + ".odt'");
    // An OpenDocument package must have "mimetype" as its first zip entry; its presence plus the
    // third picture shows one valid document holding all three pages.
    EXPECT_EQ(listing.substr(0, 9), "mimetype\n") << listing;
    EXPECT_NE(listing.find("Pictures/3.jpg"), std::string::npos) << listing;
}

TEST_F(ScanJobTest, AcrobatGetsAPdfInsteadOfJpegPages) {
    // The default prefix is the device name, blanks and all.
    copyText(m_device.filePrefix, "Front desk 2");
    addDestination(0, "1Adobe Acrobat", "/opt/acrobat/acroread", m_folder + "/");
    m_device.openAfterScan = 1;
    const auto jpeg = makeJpeg(m_env.root(), 16, 16, false);
    auto job =
        start(document(filetype::kJpeg, composition::kColor, compression::kJpeg, "1Adobe Acrobat"));
    page(*job, jpeg, 16, 16);
    page(*job, jpeg, 16, 16);
    // The JPEG pages are not launched one by one, because the PDF is only built at finish.
    EXPECT_TRUE(m_launcher.launches.empty());
    job->finish();
    // Only the PDF remains in the folder; no JPEG page files are left beside it.
    EXPECT_EQ(files(m_folder), Names{"Front desk 2_20080704093015.pdf"});
    EXPECT_EQ(m_launcher.launches,
              (Launches{{"/opt/acrobat/acroread", m_folder + "/Front desk 2_20080704093015.pdf"}}));
}

TEST_F(ScanJobTest, UnwritableFolderFallsBackToTheDefault) {
    copyText(m_device.saveFolder, "/nonexistent/scans/");
    auto job = start(document(filetype::kPdf, composition::kGray, compression::kJpeg));
    // The constructor notices at once that the folder cannot be used, before any page, and
    // switches to the documents folder.
    EXPECT_TRUE(m_fallback);
    EXPECT_EQ(job->baseName(), m_env.documents() + "/Office_20080704093015");
}

// A hidden name puts a dot before the file name and ".part" after it; an incomplete name puts
// ".incomplete" before the extension. Both stay in the same folder.
TEST(ScanFileNames, HiddenAndIncompleteNamesStayInTheFolder) {
    const struct {
        const char* final;
        const char* hidden;
        const char* incomplete;
    } cases[] = {
        {"/s/Office_1.pdf", "/s/.Office_1.pdf.part", "/s/Office_1.incomplete.pdf"},
        {"/s/Office/20080704_2.jpg", "/s/Office/.20080704_2.jpg.part",
         "/s/Office/20080704_2.incomplete.jpg"},
        {"/s.d/noext", "/s.d/.noext.part", "/s.d/noext.incomplete"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hiddenNameFor(c.final), c.hidden);
        EXPECT_EQ(incompleteNameFor(c.final), c.incomplete);
    }
}

// Tools watching the folder only ever see a final name once the file is whole; the hand-over
// is given the final name.
TEST_F(ScanJobTest, DocumentsAreWrittenUnderAHiddenNameUntilTheyAreWhole) {
    const auto jpeg = makeJpeg(m_env.root(), 32, 24, true);
    m_device.openAfterScan = 1;
    for (uint32_t type : {filetype::kTiff, filetype::kPdf}) {
        SCOPED_TRACE(type);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_launcher.launches.clear();
        const std::string ext = type == filetype::kTiff ? ".tif" : ".pdf";
        auto job = start(document(type, composition::kGray, compression::kJpeg));
        page(*job, jpeg, 32, 24);
        page(*job, jpeg, 32, 24);
        // Mid-scan the only entry is the hidden part file, so nothing watching the folder sees a
        // final name early.
        EXPECT_EQ(files(m_folder), Names{".Office_20080704093015" + ext + ".part"});
        job->finish();
        const std::string final = m_folder + "/Office_20080704093015" + ext;
        EXPECT_EQ(files(m_folder), Names{"Office_20080704093015" + ext});
        // The launch happens only after finish renames the file, and it uses the final name.
        EXPECT_EQ(m_launcher.launches, (Launches{{"xdg-open", final}}));
        EXPECT_FALSE(job->result().failed);
        EXPECT_EQ(job->result().file, final);
        EXPECT_EQ(job->result().folder, m_folder);
        if (type == filetype::kPdf)
            EXPECT_NE(run("qpdf --check '" + final + "'").find("No syntax or stream encoding"),
                      std::string::npos);
        else
            EXPECT_NE(run("tiffinfo '" + final + "'").find("Image Width: 32"), std::string::npos);
    }
}

TEST_F(ScanJobTest, PageFilesAppearOnlyUnderTheirFinalNames) {
    const auto jpeg = makeJpeg(m_env.root(), 32, 24, true);
    // 32 black-and-white pixels take 4 bytes a row, so 24 rows are 96 bytes.
    std::vector<uint8_t> rows(24 * 4, 0x0F);
    for (uint32_t type : {filetype::kJpeg, filetype::kBmp}) {
        SCOPED_TRACE(type);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const bool isJpeg = type == filetype::kJpeg;
        auto job = isJpeg ? start(document(type, composition::kGray, compression::kJpeg))
                          : start(document(type, composition::kBlackWhite, compression::kNone));
        const std::string ext = isJpeg ? ".jpg" : ".bmp";
        for (int n = 1; n <= 2; ++n) {
            if (isJpeg)
                page(*job, jpeg, 32, 24);
            else
                page(*job, rows, 32, 24);
            Names expected;
            for (int k = 1; k <= n; ++k)
                expected.push_back("Office_20080704093015_" + std::to_string(k) + ext);
            // After each page every page so far is present under its final name, with no hidden or
            // partial entry.
            EXPECT_EQ(files(m_folder), expected);
            EXPECT_EQ(job->pageFile(), m_folder + "/" + expected.back());
        }
        job->finish();
        EXPECT_FALSE(job->result().failed);
        EXPECT_EQ(job->result().pageFiles, 2);
        // With more than one page file there is no single file to report, so file stays empty
        // while pageFiles counts them.
        EXPECT_EQ(job->result().file, "");  // several page files: the folder tells where
    }
}

// A scan replaced by the next document before its end keeps what was written under the final
// name, as an unfinished document always has been.
TEST_F(ScanJobTest, DroppedDocumentKeepsWhatWasWrittenUnderTheFinalName) {
    const auto jpeg = makeJpeg(m_env.root(), 32, 24, true);
    {
        // The job is destroyed at the end of this block without finish(), as happens when the next
        // document replaces it.
        auto job = start(document(filetype::kPdf, composition::kGray, compression::kJpeg));
        page(*job, jpeg, 32, 24);
    }
    // Destruction moved the part file to the final name; no hidden part remains.
    EXPECT_EQ(files(m_folder), Names{"Office_20080704093015.pdf"});
}

// Makes every file this process writes stop at `bytes`: writes beyond fail with EFBIG, as a
// full disk fails them with ENOSPC.
class FileSizeLimit {
public:
    // Lowers only the soft file-size limit and keeps the hard one. SIGXFSZ is ignored first,
    // because its default action ends the process when a write passes the limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and then the signal handler, so an oversized write cannot reach the old
    // handler while the limit is still lowered.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// One page of 319000 bytes is more than the 100000-byte limit, so each format's first page write
// fails partway.
TEST_F(ScanJobTest, AFailedWriteKeepsThePartUnderAnIncompleteNameAndIsReported) {
    std::vector<uint8_t> rows(1000 * 319);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7);
    const struct {
        uint32_t type;
        const char* kept;
    } cases[] = {
        {filetype::kPdf, "Office_20080704093015.incomplete.pdf"},
        {filetype::kTiff, "Office_20080704093015.incomplete.tif"},
        {filetype::kBmp, "Office_20080704093015_1.incomplete.bmp"},
    };
    m_device.openAfterScan = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_launcher.launches.clear();
        {
            // The limit lasts only for this block; the job is destroyed before it ends, so
            // destruction also runs under the limit.
            FileSizeLimit limit(100000);
            auto job = start(document(c.type, composition::kBlackWhite, compression::kNone));
            page(*job, rows, 2550, 3300);
            page(*job, rows, 2550, 3300);  // not written: the job's writing has ended
            job->finish();
            EXPECT_TRUE(job->result().failed);
            // result() keeps the errno from the failed write, here EFBIG from the file-size limit.
            EXPECT_EQ(job->result().error, EFBIG);
            EXPECT_EQ(job->result().file, m_folder + "/" + c.kept);
        }
        // Only the part under its incomplete name remains, and nothing is launched even with
        // openAfterScan set.
        EXPECT_EQ(files(m_folder), Names{c.kept});
        EXPECT_EQ(m_launcher.launches, Launches{});
        // With room again the next scan is whole.
        auto job = start(document(c.type, composition::kBlackWhite, compression::kNone));
        page(*job, rows, 2550, 3300);
        job->finish();
        EXPECT_FALSE(job->result().failed);
        EXPECT_EQ(files(m_folder).size(), 2u);
    }
}

TEST_F(ScanJobTest, AFolderRemovedDuringTheScanIsReportedNotCrashed) {
    const auto jpeg = makeJpeg(m_env.root(), 32, 24, true);
    for (uint32_t type : {filetype::kPdf, filetype::kJpeg}) {
        SCOPED_TRACE(type);
        fs::create_directories(m_folder);
        auto job = start(document(type, composition::kGray, compression::kJpeg));
        page(*job, jpeg, 32, 24);
        // Removing the folder after the first page makes the next write or the finish fail.
        fs::remove_all(m_folder);
        page(*job, jpeg, 32, 24);
        job->finish();
        EXPECT_TRUE(job->result().failed);
        EXPECT_EQ(job->result().error, ENOENT);
        // The job reports ENOENT and does not create the folder again.
        EXPECT_FALSE(fs::exists(m_folder));
    }
}

// The whole flow through the entity's requests 15 to 19.
class EntityScanTest : public ::testing::Test {
protected:
    // Points the entity at test settings and temporary folders, initialises it, then adds one
    // device with the test's address. Later requests find that device by this address.
    void SetUp() override {
        m_entity = std::make_unique<EntityHandler>();
        DestinationContext context;
        context.settingsPath = std::string(PELLUX_SOURCE_DIR) + "/entity/tests/data/pellux.ini";
        context.systemDir = m_env.root() + "/system";
        context.documentsDir = m_env.documents();
        context.imageFolderFallback = m_env.home() + "/PXImageFolder/";
        context.defaultProfileName = "Default";
        m_entity->manager().setDestinationContextForTesting(context);
        ASSERT_EQ(m_entity->Initialize(), S_OK);
        DeviceRecord d{};
        copyText(d.name, "Front desk");
        d.discovery.address = kAddress;
        d.discovery.compositions = 0x49;
        int32_t index = -1;
        // AddDevice returns the new device's index through the reserved argument; the first device
        // must get 0.
        call(EntityRequest::AddDevice, &index, &d);
        ASSERT_EQ(index, 0);
    }
    void call(EntityRequest nID, int32_t* pnRsvd, void* record) {
        // Every request goes through RequestEntityService with the record's address passed as an
        // integer, so the record must match the request's expected layout.
        m_entity->RequestEntityService(id(nID), pnRsvd, reinterpret_cast<uintptr_t>(record));
    }
    TempEnv m_env;
    std::unique_ptr<EntityHandler> m_entity;
};

TEST_F(EntityScanTest, ProgressIndicesAndTheFallbackWarning) {
    // A virtual clock makes the delayed warning appear only when the test advances time.
    platform::ScopedVirtualClock clock;
    std::vector<std::string> boxes;
    platform::setMessageBoxAnswerer([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return platform::IDOK;
    });
    DeviceRecord d{};
    int32_t index = 0;
    call(EntityRequest::GetDevice, &index, &d);
    copyText(d.saveFolder, "/nonexistent/scans/");
    d.openAfterScan = 0;
    // An unusable folder here forces the job to fall back when it starts; the warning about it is
    // deferred.
    call(EntityRequest::UpdateDevice, nullptr, &d);

    int32_t address = int32_t(kAddress);
    DocumentStartRecord doc{};
    doc.fileType = filetype::kTiff;
    doc.composition = composition::kGray;
    doc.compression = compression::kNone;
    doc.xResolution = doc.yResolution = 100;
    call(EntityRequest::StartJob, &address, &doc);
    PageRecord pg{};
    pg.width = pg.height = 100;
    call(EntityRequest::StartPage, &address, &pg);
    EXPECT_EQ(pg.index, 0);
    auto block = std::make_unique<ScanDataRecord>();
    // A 100 x 100 gray page is 10000 bytes, so 5000 bytes is half and progress reads 50.
    block->length = 5000;
    int32_t out = address;
    call(EntityRequest::SaveScanData, &out, block.get());
    EXPECT_EQ(out, 0);
    EXPECT_EQ(block->progress, 50);
    out = address;
    call(EntityRequest::SaveScanData, &out, block.get());
    // After all 10000 bytes the progress reads 99, not 100.
    EXPECT_EQ(block->progress, 99);
    // A length past the record's field is read only up to the field's end.
    block->length = 0xFFFFFFFF;
    out = address;
    call(EntityRequest::SaveScanData, &out, block.get());
    call(EntityRequest::EndPage, &address, &pg);
    EXPECT_EQ(pg.index, 0);
    int32_t endIndex = -5;
    // -5 is a sentinel; EndJob must overwrite it with the job's index, 0.
    call(EntityRequest::EndJob, &address, &endIndex);
    EXPECT_EQ(endIndex, 0);
    EXPECT_TRUE(fs::exists(m_env.documents()));
    bool tif = false;
    for (const auto& e : fs::directory_iterator(m_env.documents()))
        tif = tif || e.path().extension() == ".tif";
    EXPECT_TRUE(tif);

    // No box has appeared after 999, and exactly one after 2999 in all, so the warning waits on
    // the clock rather than showing during the scan.
    clock.clock.advance(999);
    EXPECT_TRUE(boxes.empty());
    clock.clock.advance(2000);
    // Clears the answerer before the checks, since it captures the local vector by reference.
    platform::setMessageBoxAnswerer({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("\"/nonexistent/scans/\" is invalid path.", 0), 0u);
}

// After the job's end its outcome is given once, with the device's name and alarm flags.
TEST_F(EntityScanTest, TheJobsOutcomeIsGivenOnceAfterItsEnd) {
    int32_t address = int32_t(kAddress);
    auto outcome = std::make_unique<JobOutcomeRecord>();
    // PopJobOutcome takes the device address in and writes back the outcome index, or -1 when
    // there is no outcome.
    int32_t key = address;
    call(EntityRequest::PopJobOutcome, &key, outcome.get());
    EXPECT_EQ(key, -1);  // no job has ended yet

    DocumentStartRecord doc{};
    doc.fileType = filetype::kPdf;
    doc.composition = composition::kGray;
    doc.compression = compression::kNone;
    doc.xResolution = doc.yResolution = 100;
    call(EntityRequest::StartJob, &address, &doc);
    PageRecord pg{};
    pg.width = pg.height = 100;
    call(EntityRequest::StartPage, &address, &pg);
    auto block = std::make_unique<ScanDataRecord>();
    // 10000 bytes fill a 100 x 100 gray page exactly.
    block->length = 10000;
    int32_t out = address;
    call(EntityRequest::SaveScanData, &out, block.get());
    call(EntityRequest::EndPage, &address, &pg);
    int32_t endIndex = -5;
    call(EntityRequest::EndJob, &address, &endIndex);

    key = address;
    call(EntityRequest::PopJobOutcome, &key, outcome.get());
    EXPECT_EQ(key, 0);
    EXPECT_EQ(outcome->index, 0);
    EXPECT_EQ(outcome->outcome, int32_t(JobOutcome::Saved));
    EXPECT_EQ(outcome->alarmFlags & 1, 1);
    EXPECT_EQ(fieldText(outcome->deviceName), "Front desk");
    const std::string file = fieldText(outcome->file);
    EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::path(file).extension(), ".pdf");
    // The reported folder is the directory part of the reported file path.
    EXPECT_EQ(fieldText(outcome->folder), fs::path(file).parent_path().string());
    key = address;
    // A second pop returns -1: each outcome is given only once.
    call(EntityRequest::PopJobOutcome, &key, outcome.get());
    EXPECT_EQ(key, -1);
}

}  // namespace
}  // namespace pellux
