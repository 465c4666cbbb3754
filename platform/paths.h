#pragma once

#include <string>

namespace platform {

// Folders end without a separator; join with '/'.

// Directory of the running executable (/proc/self/exe), or empty when unknown.
std::string executableDir();
std::string executablePath();
// Tests point this at the build's bin directory; empty restores the real one.
void setExecutableDirForTesting(const std::string& dir);

std::string homeDir();
std::string dataHome();      // $XDG_DATA_HOME or ~/.local/share
std::string configHome();    // $XDG_CONFIG_HOME or ~/.config
std::string documentsDir();  // the XDG documents folder

// The first existing regular, executable file of that name on PATH, or empty.
std::string findOnPath(const std::string& name);

}  // namespace platform
