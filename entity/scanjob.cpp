/*
 * Turns one received scan document into files: the constructor picks the destination and folder,
 * builds a base path and opens a TIFF or PDF writer when the file type needs one document file.
 * Each page runs startPage, any number of saveData calls into a reusable buffer, and endPage,
 * which either adds the page to the open writer or writes it as its own BMP or JPEG file. Files
 * are written under a hidden temporary name and renamed to their final name only when done; the
 * first failure is recorded in m_result, and finish closes the document, settles its name and
 * starts the hand-over.
 */
#include "scanjob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "common/text.h"
#include "entity/bmp_writer.h"
#include "entity/page_math.h"
#include "entity/pdf_writer.h"
#include "entity/store.h"
#include "entity/tiff_writer.h"
#include "platform/ascii.h"
#include "platform/folders.h"
#include "platform/log.h"

namespace pellux {

namespace {

constexpr const char* kFolderDestination = "FOLDER";

// A lone "/" is kept, so the root folder does not become an empty string.
std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The name of a destination entry without its type character.
std::string entryName(const DestinationEntry& entry) {
    std::string name = fieldText(entry.name);
    return name.empty() ? name : name.substr(1);
}

int errnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// Examples: "/a/b/scan" gives "/a/b", "/scan" gives "/" and a bare "scan" gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the whole buffer, retrying writes cut short or interrupted by a signal. After a write
// error errno keeps that error across close; if close itself fails, its errno is what remains.
bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    const int writeError = errno;
    if (::close(fd) != 0)
        ok = false;
    else if (!ok)
        errno = writeError;
    return ok;
}

}  // namespace

// Example: "/a/b/scan.pdf" becomes "/a/b/.scan.pdf.part", a hidden file in the same folder as the
// final name.
std::string hiddenNameFor(const std::string& finalPath) {
    const size_t slash = finalPath.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    return finalPath.substr(0, leaf) + "." + finalPath.substr(leaf) + ".part";
}

// The marker goes before the leaf's extension: "/a/scan_1.jpg" becomes "/a/scan_1.incomplete.jpg".
// A dot only in a folder name, as in "/a.b/scan", does not count and gives "/a.b/scan.incomplete".
std::string incompleteNameFor(const std::string& finalPath) {
    const size_t slash = finalPath.rfind('/');
    const size_t dot = finalPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return finalPath + ".incomplete";
    return finalPath.substr(0, dot) + ".incomplete" + finalPath.substr(dot);
}

ScanJob::ScanJob(const DeviceRecord& device, const PreferenceRecord* preferences,
                 const DocumentStartRecord& document, int64_t now, bool& fallback) {
    fallback = false;
    // The chosen destination travels with its type character first.
    const std::string chosen = fieldText(document.destinations[0]);
    // A text of one character or less is only the type character, so no destination is looked up.
    const std::string name = chosen.size() > 1 ? chosen.substr(1) : std::string();
    if (!name.empty())
        lookUpDestination(preferences, name);
    // Only a matching entry sets the application path, so an empty path means no destination was
    // found and its name is dropped.
    m_target.hasDestination = !m_target.applicationPath.empty();
    if (!m_target.hasDestination)
        m_target.destinationName.clear();

    m_document = document;
    m_target.openAfterScan = device.openAfterScan != 0;

    const std::string stamp = timeStamp(now);
    std::string folder = m_target.hasDestination ? m_targetFolder : fieldText(device.saveFolder);
    // A destination without a folder of its own, like a device without one, falls back to the
    // default folder, and the caller learns of it through fallback.
    if (folder.empty() || !platform::folderIsWritable(folder)) {
        folder = defaultSaveFolder();
        fallback = true;
    }
    folder = withoutTrailingSlash(folder);

    // The prefix is the user's own text, but it must still name a file inside the folder.
    const std::string prefix = safeNamePart(fieldText(device.filePrefix));
    // Scheme 0 gives folder/prefix_stamp, scheme 1 a subfolder folder/prefix holding stamp; any
    // other scheme leaves the base name empty, and then no writer is opened and no page file
    // written.
    switch (device.namingScheme) {
        case 0:
            m_baseName = folder + "/" + prefix + "_" + stamp;
            break;
        case 1: {
            const std::string dir = folder + "/" + prefix;
            ::mkdir(dir.c_str(), 0777);  // an existing folder or a failure shows up later
            m_baseName = dir + "/" + stamp;
            break;
        }
        default:
            break;
    }
    openWriter();
}

// The writers are dropped first so their files are closed before the rename; an empty temporary
// name means the document was already settled or never opened.
ScanJob::~ScanJob() {
    // A job dropped without its end (a new document replaced it) keeps what was written
    // under the final name, as an unfinished document always has.
    m_tiff.reset();
    m_pdf.reset();
    if (!m_documentTemp.empty())
        ::rename(m_documentTemp.c_str(), m_documentFile.c_str());
}

void ScanJob::failWrite(const std::string& file, int error) {
    // Only the first failure is kept, so the reported file and error are where things first went
    // wrong; an error of 0 is reported as EIO.
    if (m_result.failed)
        return;
    m_result.failed = true;
    m_result.error = error != 0 ? error : EIO;
    m_result.file = file;
    platform::debugf(platform::LogCategory::Entity, "Writing %s failed: %s", file.c_str(),
                     strerror(m_result.error));
}

bool ScanJob::settleDocument(bool complete) {
    if (m_documentTemp.empty())
        return false;
    // Moving the name out and clearing it makes this run once, so the destructor does not rename
    // the file again.
    const std::string temp = std::move(m_documentTemp);
    m_documentTemp.clear();
    // After an earlier failure the file is kept under the incomplete name and never reported as
    // settled.
    if (m_result.failed) {
        const std::string kept = incompleteNameFor(m_documentFile);
        if (::rename(temp.c_str(), kept.c_str()) == 0)
            m_result.file = kept;
        return false;
    }
    if (::rename(temp.c_str(), m_documentFile.c_str()) != 0) {
        failWrite(m_documentFile, errnoOr(EIO));
        const std::string kept = incompleteNameFor(m_documentFile);
        if (::rename(temp.c_str(), kept.c_str()) == 0)
            m_result.file = kept;
        return false;
    }
    m_result.file = m_documentFile;
    // The document counts as settled only when both the writer's finish and the rename succeeded.
    return complete;
}

template <typename Write>
bool ScanJob::writePageFile(const std::string& finalPath, Write write) {
    m_result.touched = true;
    const std::string temp = hiddenNameFor(finalPath);
    // errno is cleared so that a writer returning false without setting it can be told apart from
    // a failed write.
    errno = 0;
    if (!write(temp)) {
        if (errno == 0) {
            // The page was refused before anything was written: nothing to report.
            ::unlink(temp.c_str());
            return false;
        }
        failWrite(finalPath, errno);
        // Whatever reached the disk is kept, under a name that says it is not whole.
        const std::string kept = incompleteNameFor(finalPath);
        if (::rename(temp.c_str(), kept.c_str()) == 0)
            m_result.file = kept;
        return false;
    }
    // A page that was written whole but could not be renamed is removed, so no hidden file is left
    // behind.
    if (::rename(temp.c_str(), finalPath.c_str()) != 0) {
        failWrite(finalPath, errnoOr(EIO));
        ::unlink(temp.c_str());
        return false;
    }
    ++m_result.pageFiles;
    // The result names a file only while exactly one page file exists; from the second page on it
    // is cleared.
    m_result.file = m_result.pageFiles == 1 ? finalPath : std::string();
    return true;
}

bool ScanJob::hasWriter() const {
    return m_tiff || m_pdf;
}

void ScanJob::lookUpDestination(const PreferenceRecord* preferences, const std::string& name) {
    if (!preferences)
        return;
    auto take = [&](const DestinationEntry& entry) {
        const std::string full = fieldText(entry.name);
        // The caller looks up only non-empty names, and a matching entry's name is its type
        // character plus that name, so full[0] exists. Type '1' carries an application path; any
        // other type marks a plain folder destination.
        m_target.applicationPath =
            full[0] == '1' ? fieldText(entry.applicationPath) : kFolderDestination;
        m_targetFolder = fieldText(entry.saveFolder);
        m_target.destinationName = name;
    };
    // Every slot is tried and the last match wins; within a slot the available list goes first.
    for (int k = 0; k < kDestinationSlots; ++k) {
        if (platform::equalsIgnoringCase(entryName(preferences->available[k]), name)) {
            take(preferences->available[k]);
        } else if (platform::equalsIgnoringCase(entryName(preferences->frontPanel[k]), name)) {
            take(preferences->frontPanel[k]);
        }
    }
}

void ScanJob::openWriter() {
    const uint32_t fileType = m_document.fileType;
    const bool acrobat = isAcrobat(m_target.destinationName);
    const bool blackIsZero = m_document.imageFlavour != 0;
    if (m_baseName.empty())
        return;
    m_result.folder = folderOf(m_baseName);
    const bool tiff = fileType == filetype::kTiff;
    // A JPEG document for an Acrobat destination is collected into one PDF instead of page files.
    if (tiff || fileType == filetype::kPdf || (fileType == filetype::kJpeg && acrobat)) {
        m_documentFile = m_baseName + (tiff ? ".tif" : ".pdf");
        m_result.touched = true;
    }
    if (fileType == filetype::kTiff) {
        auto writer = std::make_unique<TiffWriter>();
        // On an open failure neither the writer nor a temporary name is kept, so finish and the
        // destructor have nothing to settle.
        if (writer->open(hiddenNameFor(m_documentFile)) != OpenResult::kOpened) {
            failWrite(m_documentFile, writer->error());
            return;
        }
        // The temporary name is stored only after the file exists, since settling renames whatever
        // it names.
        m_documentTemp = hiddenNameFor(m_documentFile);
        // If the TIFF writer refuses the format, it is dropped here and no page of this document
        // is added.
        if (!writer->setFormat(tiffImageTypeFor(m_document.composition, m_document.compression),
                               m_document.xResolution, m_document.yResolution, blackIsZero ? 1 : 0))
            return;
        writer->setProducer(text(TextModule::Entity, "ImageTag", "TIFFProducer", ""));
        m_tiff = std::move(writer);
    } else if (fileType == filetype::kPdf || (fileType == filetype::kJpeg && acrobat)) {
        auto writer = std::make_unique<PdfWriter>();
        if (writer->open(hiddenNameFor(m_documentFile)) != OpenResult::kOpened) {
            failWrite(m_documentFile, writer->error());
            return;
        }
        m_documentTemp = hiddenNameFor(m_documentFile);
        writer->setFormat(pdfImageTypeFor(m_document.composition, m_document.compression),
                          m_document.xResolution, m_document.yResolution, blackIsZero);
        writer->setProducer(text(TextModule::Entity, "ImageTag", "PDFProducer", ""));
        m_pdf = std::move(writer);
    }
}

void ScanJob::startPage(int32_t width, int32_t height) {
    m_bufferSize = pageBufferSize(width, height, m_document.composition, m_document.compression);
    m_expected = expectedSize(m_bufferSize, m_document.compression);
    // A page that gets no buffer has its data dropped as overflow. Data is only ever written
    // below the last page's position, so that much may hold the last page's bytes.
    if (!m_buffer.reuse(m_bufferSize > 0 ? size_t(m_bufferSize) : 0, received()))
        m_bufferSize = 0;
    m_position = 0;
    ++m_pageNumber;
}

int32_t ScanJob::saveData(const uint8_t* data, uint32_t length) {
    const int64_t end = m_position + int64_t(length);
    const int64_t size = int64_t(m_buffer.size());
    // Example with a 1000-byte buffer: at position 900, 200 bytes copy only the first 100; at
    // position 1000 or beyond nothing is copied. The position still advances by the whole length,
    // so progress and line count reflect all data sent.
    if (end < size) {
        std::copy(data, data + length, m_buffer.data() + m_position);
    } else if (m_position < size) {
        std::copy(data, data + (size - m_position), m_buffer.data() + m_position);
    } else {
        platform::debugOut(platform::LogCategory::Entity,
                           "\n\nData is Overflow!!!!!!!!!!!!!!!!\n\n");
    }
    m_position = end;
    return pageProgress(end, m_expected);
}

size_t ScanJob::received() const {
    // The position can run past the buffer or stay at 0, so only bytes actually held are counted.
    return size_t(std::clamp<int64_t>(m_position, 0, int64_t(m_buffer.size())));
}

bool ScanJob::writeJpegPage(const std::string& path) {
    // The page file gets every stored byte, not the length pageDataLength computes.
    const std::span<const uint8_t> bytes = m_buffer.read(received(), received());
    return writeFile(path, bytes.data(), bytes.size());
}

void ScanJob::endPage(int32_t width, int32_t height) {
    const uint32_t composition = m_document.composition;
    const uint32_t compression = m_document.compression;
    const int32_t held = int32_t(m_buffer.size());
    // The line count and the written length use the size actually held, which is 0 after a failed
    // reuse.
    const int32_t lines = pageLines(width, height, composition, compression, m_position, held);
    if (!pageIsWritten(width, lines, composition, compression, m_document.imagePlanar, held))
        return;
    // After a failed write the rest of the job is received but no longer written.
    if (m_result.failed)
        return;
    const uint32_t fileType = m_document.fileType;
    // JPEG data carries the height known only now; page files get it whatever the encoding.
    if (compression == compression::kJpeg || fileType == filetype::kJpeg) {
        // Only bytes both received and held are searched for the header.
        const size_t n = size_t(std::min<int64_t>(m_position, held));
        fixJpegHeight(m_buffer.data(), n, lines);
    }
    const size_t length =
        size_t(pageDataLength(width, lines, composition, compression, m_position, held));
    const std::span<const uint8_t> data = m_buffer.read(length, received());
    const bool acrobat = isAcrobat(m_target.destinationName);
    const std::string page = "_" + std::to_string(m_pageNumber);

    if (fileType == filetype::kBmp) {
        if (m_baseName.empty())
            return;
        m_pageFile = m_baseName + page + ".bmp";
        const int32_t bits = bitsPerPixel(composition);
        // Each row is rounded up to whole bytes: 24 bits at width 100 give (2400 + 7) / 8 = 300
        // bytes, times the line count, and the span is capped at what is held.
        const int64_t rows = ((int64_t(bits) * width + 7) / 8) * std::max(lines, 0);
        BmpPage bmp{m_buffer.read(size_t(std::min<int64_t>(rows, held)), received()),
                    uint32_t(width), uint32_t(std::max(lines, 0)), uint32_t(bits),
                    m_document.xResolution};
        if (writePageFile(m_pageFile, [&](const std::string& path) {
                // The writer's error is put into errno so writePageFile can tell a refused page
                // (0) from a failed write.
                int error = 0;
                const bool ok = BmpWriter::write(path, bmp, &error);
                errno = error;
                return ok;
            }))
            Handover::bmpPageWritten(m_target, m_pageFile);
    } else if (fileType == filetype::kTiff) {
        if (m_tiff) {
            // The result of addPage is not used; a failed write is read back from the writer and
            // recorded against the document file.
            m_tiff->addPage(data, uint32_t(width), uint32_t(std::max(lines, 0)));
            if (m_tiff->failed())
                failWrite(m_documentFile, m_tiff->error());
        }
    } else if (fileType == filetype::kPdf || acrobat) {
        if (m_pdf) {
            m_pdf->addPage(data, uint32_t(width), uint32_t(std::max(lines, 0)));
            if (m_pdf->failed())
                failWrite(m_documentFile, m_pdf->error());
        }
    } else if (fileType == filetype::kJpeg) {
        if (m_baseName.empty())
            return;
        m_pageFile = m_baseName + page + ".jpg";
        if (writePageFile(m_pageFile, [&](const std::string& path) { return writeJpegPage(path); }))
            Handover::jpegPageWritten(m_target, m_pageFile, m_fileList);
    }
}

void ScanJob::finish() {
    // The page buffer is released first, as no more page data is received.
    m_buffer.release();
    // Closes the document; a write that failed on the way (or in the last flush) is noted.
    bool complete = false;
    if (m_tiff) {
        complete = m_tiff->finish();
        if (m_tiff->failed())
            failWrite(m_documentFile, m_tiff->error());
    } else if (m_pdf) {
        complete = m_pdf->finish();
        if (m_pdf->failed())
            failWrite(m_documentFile, m_pdf->error());
    }
    // Both writers are dropped before settling so the file is closed before it is renamed.
    m_tiff.reset();
    m_pdf.reset();
    // Hand-over only ever sees the final name.
    const bool settled = settleDocument(complete);
    // TIFF and PDF documents are handed over only once settled; JPEG pages go to a destination as
    // the collected file list, and an Acrobat destination also gets its PDF once settled.
    switch (m_document.fileType) {
        case filetype::kTiff:
        case filetype::kPdf:
            if (settled)
                Handover::documentFinished(m_target, m_documentFile);
            break;
        case filetype::kJpeg:
            if (m_target.hasDestination && !m_fileList.empty())
                Handover::officeHandover(m_target, m_fileList);
            if (isAcrobat(m_target.destinationName) && settled)
                Handover::acrobatFinished(m_target, m_documentFile);
            break;
        default:
            break;
    }
}

}  // namespace pellux
