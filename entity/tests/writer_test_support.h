#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pellux::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readText(const std::string& path);
uint32_t le32(const std::vector<uint8_t>& bytes, std::size_t at);
uint16_t le16(const std::vector<uint8_t>& bytes, std::size_t at);

// Runs a command line made of our own temporary paths; output is stdout and stderr.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};
CommandResult run(const std::string& command);

// 2008-07-04 09:30:15, the stamp the date fields get in these tests.
std::tm fixedTime();

// Fixtures made from ImageMagick's built-in picture, so that every page carries real
// image content rather than noise.
// A bilevel picture as a raw PBM (1 = black) of the given size.
std::string makeBilevelPbm(const TempDir& dir, const std::string& name, int width, int height);
// The rows of a raw PBM/PGM/PPM (the bytes after its header).
std::vector<uint8_t> rasterOf(const std::string& netpbmPath);
// A JPEG made by cjpeg, grayscale or colour.
std::string makeJpeg(const TempDir& dir, const std::string& name, int width, int height, bool gray);
// The single strip of a one-strip TIFF: the encoded data as libtiff wrote it.
std::vector<uint8_t> stripOf(const std::string& tiffPath);
// A bilevel picture encoded by tiffcp: "g4", "g3:1d:fill" or "g3:2d:fill".
std::vector<uint8_t> ccittStrip(const std::string& pbm, const std::string& scheme, int height);

// Real pages made once per test run and shared by the writer tests: two bilevel pictures
// (the second half the size of the first) as PBM with their CCITT encodings, and a grayscale
// and a colour JPEG with their decoded pixels.
struct PageFixtures {
    static constexpr int kBilevelWidth = 864;
    static constexpr int kBilevelHeight = 1100;
    static constexpr int kJpegWidth = 620;
    static constexpr int kJpegHeight = 877;
    std::string bilevel[2];
    std::string grayJpeg, grayDecoded;
    std::string colorJpeg, colorDecoded;
    // Encoded strip of bilevel[page] for "g4", "g3:1d:fill", "g3:2d:fill".
    std::vector<uint8_t> ccitt(const std::string& scheme, int page) const;
    std::string folder;
};
const PageFixtures& pageFixtures();

// Number of pixels that differ between two images by more than fuzzPercent.
long differingPixels(const std::string& a, const std::string& b, int fuzzPercent);

}  // namespace pellux::testing
