#include "handover.h"

#include <dlfcn.h>

#include "common/text.h"
#include "platform/ascii.h"
#include "platform/launcher.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace pellux {

namespace {

constexpr const char* kOfficeLibrary = "libqtole.so";
constexpr const char* kOfficeExport = "MyOffice2";
constexpr size_t kMaxOfficeFiles = 260;

std::string& officeLibraryOverride() {
    static std::string path;
    return path;
}

// Runs the application with one argument: the file path stays whole whatever blanks or
// quotes it holds (the file prefix is usually a device name with blanks), and no shell ever
// sees it.
void run(const std::string& application, const std::string& argument) {
    platform::launcher().start(application, {argument});
}

void officeMessage(const char* key, const char* builtIn) {
    uint32_t flags = platform::MB_OK | platform::MB_ICONWARNING;
    if (rightToLeft(TextModule::Entity, "Message", "RTLUI"))
        flags |= platform::MB_RTLREADING | platform::MB_RIGHT;
    platform::messageBox(text(TextModule::Entity, "Message", key, builtIn),
                         text(TextModule::Entity, "Message", "Title", "Pellux"), flags);
}

void* loadOfficeLibrary() {
    if (!officeLibraryOverride().empty())
        return dlopen(officeLibraryOverride().c_str(), RTLD_NOW | RTLD_LOCAL);
    // Beside the program first, then the system's library path, as a load by name does.
    const std::string beside = platform::executableDir() + "/" + kOfficeLibrary;
    if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    return dlopen(kOfficeLibrary, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

OfficeKind officeKind(const std::string& name) {
    // The Microsoft names stay for stored destinations that carry them; the library opens the
    // document with whichever office program the desktop associates with it.
    struct Entry {
        const char* name;
        OfficeKind kind;
    };
    static constexpr Entry kOfficeDestinations[] = {
        {"Microsoft Office Word", OfficeKind::Word},
        {"Microsoft Office Excel", OfficeKind::Excel},
        {"Microsoft Office PowerPoint", OfficeKind::PowerPoint},
        {"LibreOffice Writer", OfficeKind::Word},
        {"LibreOffice Calc", OfficeKind::Excel},
        {"LibreOffice Impress", OfficeKind::PowerPoint},
    };
    for (const auto& entry : kOfficeDestinations) {
        if (platform::equalsIgnoringCase(name, entry.name))
            return entry.kind;
    }
    return OfficeKind::None;
}

bool isAcrobat(const std::string& name) {
    return platform::equalsIgnoringCase(name, "Adobe Acrobat");
}

void Handover::bmpPageWritten(const HandoverTarget& target, const std::string& pageFile) {
    if (target.openAfterScan)
        platform::openWithAssociation(pageFile);
}

void Handover::jpegPageWritten(const HandoverTarget& target, const std::string& pageFile,
                               std::vector<std::string>& fileList) {
    if (!target.hasDestination) {
        if (target.openAfterScan)
            platform::openWithAssociation(pageFile);
        return;
    }
    if (officeKind(target.destinationName) != OfficeKind::None) {
        fileList.push_back(pageFile);
        return;
    }
    if (platform::equalsIgnoringCase(target.destinationName, "Quintel Office")) {
        // The argument a blank-free path always gave: the command, then the path.
        run(target.applicationPath, "cmd=5" + pageFile);
        return;
    }
    if (target.applicationPath != "FOLDER") {
        run(target.applicationPath, pageFile);
        return;
    }
    // A folder destination: the quotes of the launch text are not part of the file name.
    if (target.openAfterScan)
        platform::openWithAssociation(pageFile);
}

void Handover::documentFinished(const HandoverTarget& target, const std::string& documentFile) {
    if (target.openAfterScan)
        platform::openWithAssociation(documentFile);
}

void Handover::acrobatFinished(const HandoverTarget& target, const std::string& pdfFile) {
    if (target.openAfterScan)
        run(target.applicationPath, pdfFile);
}

void Handover::officeHandover(const HandoverTarget& target, std::vector<std::string>& fileList) {
    std::vector<std::string> names = fileList;
    if (names.size() > kMaxOfficeFiles)
        names.resize(kMaxOfficeFiles);

    void* library = loadOfficeLibrary();
    if (!library) {
        platform::debugf(platform::LogCategory::Entity, "%s", dlerror());
        officeMessage("OLEmessage1", "Cannot find dll");
        return;
    }
    using MyOffice2 = int (*)(int kind, const char** names, int count, int, int);
    auto call = reinterpret_cast<MyOffice2>(dlsym(library, kOfficeExport));
    int result = 0;
    if (call) {
        std::vector<const char*> pointers;
        for (const auto& n : names)
            pointers.push_back(n.c_str());
        result = call(int(officeKind(target.destinationName)), pointers.data(),
                      int(pointers.size()), 0, 2);
    }
    fileList.clear();
    if (result != 1)
        officeMessage("OLEmessage2", "Cannot open with an associated application.");
    dlclose(library);
}

void Handover::setOfficeLibraryForTesting(const std::string& path) {
    officeLibraryOverride() = path;
}

}  // namespace pellux
