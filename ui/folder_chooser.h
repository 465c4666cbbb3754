#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace pellux {

// The folder chooser (CFolderDialog): the desktop's own folder dialog with a title, starting
// at a folder. Used by the Advanced page and the destination page.
struct FolderRequest {
    std::string title;
    std::string startFolder;
    // Asked when the dialog hands back a path that is no folder: Yes chooses again, No cancels.
    std::string invalidPathQuestion = "The path entered is not valid! Continue ?";
    std::string messageTitle;
    uint32_t messageFlags = 0;
};

// The chosen folder (as the dialog gives it, without a trailing '/'), or nothing on cancel.
std::optional<std::string> chooseFolder(QWidget* parent, const FolderRequest& request);

// Tests answer the dialog here instead of a person (it is then asked once per choice); null
// restores the real dialog.
using FolderDialogAnswerer = std::function<std::optional<std::string>(const FolderRequest&)>;
void setFolderDialogAnswerer(FolderDialogAnswerer answerer);

// The folder a dialog starts in: the given one, or its nearest existing parent.
std::string existingStartFolder(const std::string& folder);

}  // namespace pellux
