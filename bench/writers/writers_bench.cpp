// Writes one PDF or TIFF document from page files, each read whole and handed to the writer
// as a scan job hands over a received page, and reports what it wrote. Timing and memory are
// measured from outside (bench/writers/run), the same way as for the tools it is compared with.
//
// writers_bench pdf|tiff gray|color|g4 WIDTH HEIGHT DPI OUTPUT PAGE...

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "entity/pdf_writer.h"
#include "entity/tiff_writer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: writers_bench pdf|tiff gray|color|g4 WIDTH HEIGHT DPI OUTPUT PAGE...\n");
    return 2;
}

// The page's bytes in `page`, whose memory is kept from page to page as a job keeps its page
// buffer.
bool readPage(const std::string& path, std::vector<uint8_t>& page) {
    page.clear();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    uint8_t block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        page.insert(page.end(), block, block + got);
    }
    const bool ok = std::ferror(in) == 0;
    std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
    }
    return ok;
}

template <typename Writer>
bool writePages(Writer& writer, const std::vector<std::string>& pages, uint32_t width,
                uint32_t height) {
    std::vector<uint8_t> page;
    for (const std::string& path : pages) {
        if (!readPage(path, page) ||
            !writer.addPage(std::span<const uint8_t>(page), width, height)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        return usage();
    }
    const std::string format = argv[1];
    const std::string kind = argv[2];
    const uint32_t width = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const uint32_t height = uint32_t(std::strtoul(argv[4], nullptr, 10));
    const uint16_t dpi = uint16_t(std::strtoul(argv[5], nullptr, 10));
    const std::string output = argv[6];
    const std::vector<std::string> pages(argv + 7, argv + argc);

    bool ok = false;
    if (format == "pdf") {
        pellux::PdfWriter writer;
        if (writer.open(output) != pellux::OpenResult::kOpened) {
            return 1;
        }
        writer.setFormat(kind == "g4"     ? pellux::PdfImageType::kBilevelMmr
                         : kind == "gray" ? pellux::PdfImageType::kGrayJpeg
                                          : pellux::PdfImageType::kColorJpeg,
                         dpi, dpi);
        ok = writePages(writer, pages, width, height) && writer.finish();
    } else if (format == "tiff") {
        pellux::TiffWriter writer;
        if (writer.open(output) != pellux::OpenResult::kOpened ||
            !writer.setFormat(kind == "g4"     ? pellux::TiffImageType::kBilevelMmr
                              : kind == "gray" ? pellux::TiffImageType::kGrayJpeg
                                               : pellux::TiffImageType::kColorJpeg,
                              dpi, dpi, 0)) {
            return 1;
        }
        ok = writePages(writer, pages, width, height) && writer.finish();
    } else {
        return usage();
    }
    return ok ? 0 : 1;
}
