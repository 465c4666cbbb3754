// Writes one PDF or TIFF document from page files, each fed to the writer in the blocks a
// scanner sends, and reports what it wrote. Timing and memory are measured from outside
// (bench/writers/run), the same way as for the tools it is compared with.
//
// writers_bench pdf|tiff gray|color|g4 WIDTH HEIGHT DPI OUTPUT PAGE...

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entity/pdf_writer.h"
#include "entity/tiff_writer.h"

namespace {

// The largest block a scan-data record carries.
constexpr std::size_t kBlockSize = 80000;

int usage() {
    std::fprintf(stderr,
                 "usage: writers_bench pdf|tiff gray|color|g4 WIDTH HEIGHT DPI OUTPUT PAGE...\n");
    return 2;
}

template <typename Writer>
bool feedPages(Writer& writer, const std::vector<std::string>& pages, uint32_t width,
               uint32_t height) {
    std::vector<uint8_t> block(kBlockSize);
    for (const std::string& page : pages) {
        std::FILE* in = std::fopen(page.c_str(), "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "cannot read %s\n", page.c_str());
            return false;
        }
        writer.beginPage();
        std::size_t total = 0;
        std::size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) {
            writer.writeData(std::span<const uint8_t>(block.data(), got));
            total += got;
        }
        std::fclose(in);
        writer.endPage(width, height, total);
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
        ok = feedPages(writer, pages, width, height) && writer.finish();
    } else if (format == "tiff") {
        pellux::TiffWriter writer;
        if (writer.open(output) != pellux::OpenResult::kOpened ||
            !writer.setFormat(kind == "g4"     ? pellux::TiffImageType::kBilevelMmr
                              : kind == "gray" ? pellux::TiffImageType::kGrayJpeg
                                               : pellux::TiffImageType::kColorJpeg,
                              dpi, dpi, 0)) {
            return 1;
        }
        ok = feedPages(writer, pages, width, height) && writer.finish();
    } else {
        return usage();
    }
    return ok ? 0 : 1;
}
