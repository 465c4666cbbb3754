#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "entity/handover.h"
#include "entity/page_buffer.h"
#include "entity/scanjob_result.h"

namespace pellux {

class PdfWriter;
class TiffWriter;

// Where a file is written until it is complete: a dot-name in the same folder, which folder
// watchers and file managers leave alone, so the final name only ever shows a whole file.
std::string hiddenNameFor(const std::string& finalPath);
// The name a file that could not be completed is kept under: "name.incomplete.ext".
std::string incompleteNameFor(const std::string& finalPath);

// One document arriving from a scanner: decides folder and names, collects each page in a
// buffer, writes page files or feeds the multi-page writer, and hands the results on.
class ScanJob {
public:
    // Starts a job for the device. `fallback` is set when the device's folder could not be
    // written and the default save folder was taken instead.
    ScanJob(const DeviceRecord& device, const PreferenceRecord* preferences,
            const DocumentStartRecord& document, int64_t now, bool& fallback);
    ~ScanJob();

    void startPage(int32_t width, int32_t height);
    // Returns the page progress in percent, or -1.
    int32_t saveData(const uint8_t* data, uint32_t length);
    void endPage(int32_t width, int32_t height);
    // Finishes the document, gives it its final name and hands it on.
    void finish();
    const JobResult& result() const { return m_result; }

    const std::string& baseName() const { return m_baseName; }
    const std::string& pageFile() const { return m_pageFile; }
    const HandoverTarget& target() const { return m_target; }
    bool hasWriter() const;

private:
    void lookUpDestination(const PreferenceRecord* preferences, const std::string& name);
    void openWriter();
    bool writeJpegPage(const std::string& path);
    // The bytes of the page buffer the current page has written.
    size_t received() const;
    // Writes one page file under its hidden name and renames it once it is whole.
    template <typename Write>
    bool writePageFile(const std::string& finalPath, Write write);
    // Moves the document from its hidden name to the final one, or, after a failed write,
    // to the incomplete name. True when the final name now holds the whole document.
    bool settleDocument(bool complete);
    void failWrite(const std::string& file, int error);

    DocumentStartRecord m_document{};
    HandoverTarget m_target;
    std::string m_targetFolder;
    std::vector<std::string> m_fileList;
    std::string m_baseName;
    std::string m_pageFile;
    int32_t m_pageNumber = 0;

    PageBuffer m_buffer;
    int32_t m_bufferSize = 0;  // S; the buffer may be missing when S <= 0
    int64_t m_position = 0;
    int32_t m_expected = -1;

    std::unique_ptr<TiffWriter> m_tiff;
    std::unique_ptr<PdfWriter> m_pdf;
    // The multi-page document: its final name and the hidden one it is written under.
    std::string m_documentFile;
    std::string m_documentTemp;
    JobResult m_result;
};

}  // namespace pellux
