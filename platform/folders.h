#pragma once

#include <string>

#include <sys/types.h>

namespace platform {

// True when a file can be created in the folder. The probe uses a fresh, uniquely named
// file that is removed at once, so that no file of the user's is ever truncated or removed.
bool folderIsWritable(const std::string& folder);

// Creates every missing folder of the path with the given mode; folders already there are
// fine. False when one could not be created (or the path is empty).
bool makeFolders(const std::string& path, mode_t mode);

}  // namespace platform
