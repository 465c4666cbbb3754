/*
 * Asks the user for a folder through the desktop dialog or an installed test answerer. It asks
 * again while the answer is not an existing folder and the user says Yes. The start folder is
 * walked up to its nearest existing parent, with the home folder as the last resort.
 */
#include "folder_chooser.h"

#include <sys/stat.h>

#include <QFileDialog>

#include "platform/message_box.h"
#include "platform/paths.h"

namespace pellux {

namespace {

FolderDialogAnswerer& answerer() {
    static FolderDialogAnswerer fn;
    return fn;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> askDialog(QWidget* parent, const FolderRequest& request) {
    // An installed answerer replaces the dialog completely, so no window opens.
    if (answerer())
        return answerer()(request);
    // The desktop's dialog (through the XDG portal where one runs); only folders are offered.
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, QString::fromLocal8Bit(request.title.c_str()),
        QString::fromLocal8Bit(existingStartFolder(request.startFolder).c_str()),
        QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toLocal8Bit().toStdString();
}

}  // namespace

void setFolderDialogAnswerer(FolderDialogAnswerer fn) {
    answerer() = std::move(fn);
}

std::string existingStartFolder(const std::string& folder) {
    std::string path = folder;
    while (!path.empty() && !isFolder(path)) {
        // The search starts before the last character, so a trailing slash is skipped: /a/b/ and
        // /a/b both cut to /a/, and a path with no slash becomes empty.
        const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return path.empty() ? platform::homeDir() : path;
}

std::optional<std::string> chooseFolder(QWidget* parent, const FolderRequest& request) {
    for (;;) {
        std::optional<std::string> chosen = askDialog(parent, request);
        // A cancel returns at once; only an answer that is not an existing folder leads to the
        // question.
        if (!chosen || isFolder(*chosen))
            return chosen;
        if (platform::messageBox(request.invalidPathQuestion, request.messageTitle,
                                 platform::MB_YESNO | platform::MB_ICONQUESTION |
                                     platform::MB_DEFBUTTON2 | request.messageFlags) !=
            platform::IDYES)
            return std::nullopt;
    }
}

}  // namespace pellux
