/*
 * Helpers for the writer tests: a temporary folder that removes itself, file and little-endian
 * byte readers, and a shell runner that captures exit code and output. The shell runner drives
 * ImageMagick, libjpeg and libtiff command-line tools to build reference pictures and encodings,
 * and to compare images. Raster and strip extractors pull the bytes a writer is expected to
 * reproduce out of those reference files. pageFixtures builds its set of pages once, on first
 * call, inside one shared folder that lives until the program exits.
 */
#include "entity/tests/writer_test_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/wait.h>

namespace pellux::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellux-writers-XXXXXX");
    // mkdtemp rewrites the trailing XXXXXX of the buffer in place, which is why the mutable
    // string's data is passed.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // m_path is set only after success; when the constructor throws, the destructor never runs, so
    // nothing is removed.
    m_path = pattern;
}

TempDir::~TempDir() {
    // Set to look at what a failing test wrote.
    if (std::getenv("PELLUX_KEEP_TEST_FILES") != nullptr) {
        return;
    }
    std::error_code error;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(m_path, error);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the stream reports end of input
    // at once.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t le32(const std::vector<uint8_t>& bytes, std::size_t at) {
    // at() throws std::out_of_range when fewer than four bytes follow at; bytes 01 02 00 00 give
    // 513.
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 |
           uint32_t(bytes.at(at + 2)) << 16 | uint32_t(bytes.at(at + 3)) << 24;
}

uint16_t le16(const std::vector<uint8_t>& bytes, std::size_t at) {
    return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8);
}

CommandResult run(const std::string& command) {
    CommandResult result;
    // Merging stderr into the pipe lets callers and error messages see diagnostics; the command
    // goes to the shell unquoted.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        // A pipe that cannot be opened leaves exitCode at -1 and output empty.
        return result;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // A child ended by a signal reports -1 rather than a shell exit status.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::tm fixedTime() {
    // Value-initialised so unset fields, tm_isdst included, are zero; tm_year counts from 1900 and
    // tm_mon from 0.
    std::tm time{};
    time.tm_year = 2008 - 1900;
    time.tm_mon = 6;
    time.tm_mday = 4;
    time.tm_hour = 9;
    time.tm_min = 30;
    time.tm_sec = 15;
    return time;
}

namespace {

void mustRun(const std::string& command) {
    const CommandResult result = run(command);
    if (result.exitCode != 0) {
        throw std::runtime_error(command + ": " + result.output);
    }
}

std::string size(int width, int height) {
    // The trailing "!" makes ImageMagick use exactly this size, ignoring aspect ratio; size(864,
    // 1100) gives "864x1100!".
    return std::to_string(width) + "x" + std::to_string(height) + "!";
}

}  // namespace

std::string makeBilevelPbm(const TempDir& dir, const std::string& name, int width, int height) {
    const std::string path = dir.file(name + ".pbm");
    mustRun("convert logo: -resize " + size(width, height) +
            " -colorspace Gray -threshold 60% -type bilevel pbm:" + path);
    return path;
}

std::vector<uint8_t> rasterOf(const std::string& netpbmPath) {
    const std::vector<uint8_t> bytes = readBytes(netpbmPath);
    // Header: magic, width, height and (except for PBM) maxval, separated by whitespace,
    // then one whitespace byte before the raster. Our fixtures carry no comments.
    const bool bitmap = bytes.size() > 1 && bytes[1] == '4';
    int fields = bitmap ? 3 : 4;
    std::size_t at = 0;
    while (fields > 0 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(bytes[at])) {
            ++at;
        }
        while (at < bytes.size() && !std::isspace(bytes[at])) {
            ++at;
        }
        --fields;
    }
    // The scan stops on the whitespace after the last field; the +1 skips that single byte to
    // reach the raster.
    return {bytes.begin() + std::ptrdiff_t(at + 1), bytes.end()};
}

std::string makeJpeg(const TempDir& dir, const std::string& name, int width, int height,
                     bool gray) {
    const std::string path = dir.file(name + ".jpg");
    mustRun("convert logo: -resize " + size(width, height) + (gray ? " -colorspace Gray" : "") +
            " ppm:- | cjpeg -quality 90 " + (gray ? "-grayscale " : "") + "> " + path);
    return path;
}

namespace {

// The single value tiffdump prints for a tag, as in "StripOffsets (273) LONG (4) 1<8>".
std::size_t dumpedValue(const std::string& dump, const std::string& tag) {
    const std::size_t line = dump.find(tag);
    // The first " 1<" after the tag's name is taken as its value; searching from npos also returns
    // npos, so both misses are caught below.
    const std::size_t open = dump.find(" 1<", line);
    if (line == std::string::npos || open == std::string::npos) {
        throw std::runtime_error("no single " + tag + " in: " + dump);
    }
    // stoul stops at the closing '>', so "1<8>" yields 8.
    return std::stoul(dump.substr(open + 3));
}

}  // namespace

std::vector<uint8_t> stripOf(const std::string& tiffPath) {
    const CommandResult dump = run("tiffdump " + tiffPath);
    const std::size_t from = dumpedValue(dump.output, "StripOffsets (273)");
    const std::size_t length = dumpedValue(dump.output, "StripByteCounts (279)");
    const std::vector<uint8_t> bytes = readBytes(tiffPath);
    // Guards the iterator range below against offsets that tiffdump reported past the end of the
    // file.
    if (from + length > bytes.size()) {
        throw std::runtime_error("strip outside " + tiffPath);
    }
    return {bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from + length)};
}

std::vector<uint8_t> ccittStrip(const std::string& pbm, const std::string& scheme, int height) {
    const std::string plain = pbm + ".tif";
    const std::string encoded =
        pbm + "." + std::to_string(std::hash<std::string>{}(scheme)) + ".tif";
    // Fax data codes white runs as white only when the source says 0 is white.
    mustRun("convert " + pbm + " -define quantum:polarity=min-is-white -compress none " + plain);
    // Rows per strip equal to the picture height puts the whole picture in one strip, which
    // stripOf requires.
    mustRun("tiffcp -c " + scheme + " -r " + std::to_string(height) + " " + plain + " " + encoded);
    return stripOf(encoded);
}

std::vector<uint8_t> PageFixtures::ccitt(const std::string& scheme, int page) const {
    // Page 1 was cropped to half size, so its height is 1100 / 2 = 550 rows.
    return ccittStrip(bilevel[page], scheme, page == 0 ? kBilevelHeight : kBilevelHeight / 2);
}

const PageFixtures& pageFixtures() {
    // A function-local static builds the folder on first use and keeps it, and every fixture file,
    // until the program exits.
    static TempDir dir;
    static const PageFixtures fixtures = [] {
        PageFixtures made;
        made.folder = dir.path();
        made.bilevel[0] = makeBilevelPbm(dir, "bilevel0", PageFixtures::kBilevelWidth,
                                         PageFixtures::kBilevelHeight);
        made.bilevel[1] = dir.file("bilevel1.pbm");
        // A 50% crop of the 864x1100 page gives 432x550; +repage drops the crop's canvas offset
        // from the written file.
        mustRun("convert " + made.bilevel[0] + " -crop 50%x50%+200+300 +repage " + made.bilevel[1]);
        made.grayJpeg =
            makeJpeg(dir, "gray", PageFixtures::kJpegWidth, PageFixtures::kJpegHeight, true);
        made.colorJpeg =
            makeJpeg(dir, "colour", PageFixtures::kJpegWidth, PageFixtures::kJpegHeight, false);
        made.grayDecoded = made.grayJpeg + ".pgm";
        made.colorDecoded = made.colorJpeg + ".ppm";
        // The decoded pixels come from libjpeg's own decoder, giving the reference for a writer
        // that keeps the JPEG data.
        mustRun("djpeg -pnm " + made.grayJpeg + " > " + made.grayDecoded);
        mustRun("djpeg -pnm " + made.colorJpeg + " > " + made.colorDecoded);
        return made;
    }();
    return fixtures;
}

long differingPixels(const std::string& a, const std::string& b, int fuzzPercent) {
    // The AE metric counts differing pixels; compare prints it on stderr, which run merges, and
    // null: discards the difference image.
    const CommandResult result = run("compare -metric AE -fuzz " + std::to_string(fuzzPercent) +
                                     "% " + a + " " + b + " null:");
    // compare exits 0 or 1 when it could compare, 2 on an error (size mismatch, bad file).
    if (result.exitCode == 2 || result.output.empty()) {
        return -1;
    }
    return std::stol(result.output);
}

}  // namespace pellux::testing
