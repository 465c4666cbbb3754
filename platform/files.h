#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/sys_result.h"

namespace platform {

// Replaces the file's content as one step: the bytes go to a new file in the same folder,
// reach the disk, and the new file is then renamed over the old one, durably. A reader sees
// the old content or the new, never a cut file, and a failed write leaves the old file as it
// was. An existing file keeps its permission bits. On failure, the errno value of the step
// that failed.
SysStatus replaceFile(const std::string& path, std::string_view content);
// The same, with the file's permission bits set to mode whatever the old file had. The new
// file never has more than owner access before it is complete.
SysStatus replaceFile(const std::string& path, std::string_view content, mode_t mode);

}  // namespace platform
