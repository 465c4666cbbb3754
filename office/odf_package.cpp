#include "odf_package.h"

#include <zip.h>

#include <memory>

namespace pellux::office {

namespace {

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Adds an entry whose bytes stay owned by the caller until the archive is closed.
bool addText(zip_t* archive, const char* name, const std::string& text, bool compress) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source)
        return false;
    zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, zip_uint64_t(index),
                                    compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
}

bool addImage(zip_t* archive, const std::string& name, const std::string& file) {
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (!source)
        return false;
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // JPEG data does not shrink; the pictures are the scanner's own bytes.
    return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
}

}  // namespace

bool writePackage(const std::string& path, DocumentKind kind, const std::vector<PageImage>& pages) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(
        zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive)
        return false;

    // The texts must outlive zip_close, which reads them.
    const std::string mime = mimeType(kind);
    const std::string manifest = manifestXml(kind, pages.size());
    const std::string content = contentXml(kind, pages);
    const std::string styles = stylesXml(kind);

    // Readers identify the package by the uncompressed mimetype at its very start.
    if (!addText(archive.get(), "mimetype", mime, false) ||
        !addText(archive.get(), "META-INF/manifest.xml", manifest, true) ||
        !addText(archive.get(), "content.xml", content, true) ||
        !addText(archive.get(), "styles.xml", styles, true))
        return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!addImage(archive.get(), pictureEntry(i), pages[i].file))
            return false;
    }
    if (zip_close(archive.get()) != 0)
        return false;  // the deleter discards what is left
    archive.release();
    return true;
}

}  // namespace pellux::office
