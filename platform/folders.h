#pragma once

#include <string>

namespace platform {

// True when a file can be created in the folder. The probe uses a fresh, uniquely named
// file that is removed at once, so that no file of the user's is ever truncated or removed.
bool folderIsWritable(const std::string& folder);

}  // namespace platform
