// The Office hand-over library: builds an OpenDocument text, spreadsheet or presentation from a
// JPEG job's pages and opens it with the desktop's office program. No Qt here: the library is
// loaded for one call by a program whose event loop it must not touch.
#include <unistd.h>

#include <string>
#include <vector>

#include "document_file.h"
#include "jpeg_info.h"
#include "odf_package.h"
#include "opener.h"

namespace {

using namespace pellux::office;

// The caller cuts longer lists; a longer one here is not a job's list.
constexpr int kMaxPages = 260;
constexpr int kSuccess = 1;
constexpr int kFailure = 0;

std::string fileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int buildAndOpen(int kind, const char** names, int count) {
    if (kind < 1 || kind > 3 || !names || count < 1 || count > kMaxPages)
        return kFailure;
    const auto documentKind = DocumentKind(kind);

    std::vector<PageImage> pages;
    for (int i = 0; i < count; ++i) {
        if (!names[i] || !*names[i])
            return kFailure;
        auto info = readJpegInfo(names[i]);
        if (!info)
            return kFailure;  // a page that vanished or is not a JPEG
        pages.push_back({names[i], fileName(names[i]), *info});
    }

    const std::string base = documentBase(pages.front().file);
    const std::string ext = extension(documentKind);
    auto temp = createTempFile(base, ext);
    if (!temp)
        return kFailure;
    if (!writePackage(*temp, documentKind, pages)) {
        unlink(temp->c_str());
        return kFailure;
    }
    auto document = publish(*temp, base, ext);
    if (!document)
        return kFailure;
    return openDetached(*document) ? kSuccess : kFailure;
}

}  // namespace

// kind: 1 text document, 2 spreadsheet, 3 presentation. names: count JPEG page files in page
// order. The last two arguments are accepted as the program passes them (0, 2) and not used.
// Returns 1 once the document is written and its opener started, 0 otherwise.
extern "C" __attribute__((visibility("default"))) int MyOffice2(int kind, const char** names,
                                                                int count, int /*reserved*/,
                                                                int /*mode*/) {
    try {
        return buildAndOpen(kind, names, count);
    } catch (...) {  // nothing may unwind into the caller
        return kFailure;
    }
}
