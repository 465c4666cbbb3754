#pragma once

#include <string>
#include <string_view>

namespace platform {

// The outcome of a file operation: 0 or the errno value of the step that failed.
struct FileResult {
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// Replaces the file's content as one step: the bytes go to a new file in the same folder,
// reach the disk, and the new file is then renamed over the old one. A reader sees the old
// content or the new, never a cut file, and a failed write leaves the old file as it was.
// An existing file keeps its permission bits.
FileResult replaceFile(const std::string& path, std::string_view content);

}  // namespace platform
