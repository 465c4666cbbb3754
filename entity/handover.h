#pragma once

#include <string>
#include <vector>

namespace pellux {

// Hands finished files to where the user sent the scan: the destination application, the
// application associated with the file type, or an Office application through libqtole.so.
struct HandoverTarget {
    bool hasDestination = false;
    std::string destinationName;  // without its type character
    std::string applicationPath;  // "FOLDER" for a folder destination
    bool openAfterScan = false;
};

enum class OfficeKind { None = 0, Word = 1, Excel = 2, PowerPoint = 3 };

// The Office application a destination name stands for (compared without regard to case).
OfficeKind officeKind(const std::string& destinationName);
bool isAcrobat(const std::string& destinationName);

class Handover {
public:
    // A BMP page file was written.
    static void bmpPageWritten(const HandoverTarget& target, const std::string& pageFile);
    // A JPEG page file was written; Office pages are collected in fileList for the job's end.
    static void jpegPageWritten(const HandoverTarget& target, const std::string& pageFile,
                                std::vector<std::string>& fileList);
    // A TIFF or PDF document was finished.
    static void documentFinished(const HandoverTarget& target, const std::string& documentFile);
    // The end of a JPEG job: the collected pages go to the Office application in one call.
    static void officeHandover(const HandoverTarget& target, std::vector<std::string>& fileList);
    // The end of a JPEG job sent to Acrobat: the PDF path is its parameter.
    static void acrobatFinished(const HandoverTarget& target, const std::string& pdfFile);

    // Tests load a stand-in Office library from here; empty restores the lookup by name.
    static void setOfficeLibraryForTesting(const std::string& path);
};

}  // namespace pellux
