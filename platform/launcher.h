#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts programs detached, never through a shell. Tests install a recorder instead.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

Launcher& launcher();
void setLauncher(Launcher* launcher);  // null restores the real one

// Opens a file or folder with its associated application (xdg-open).
bool openWithAssociation(const std::string& path);

// Splits a parameter text into arguments by the Windows command-line rules (spaces separate,
// double quotes group, backslashes escape only before a quote).
std::vector<std::string> splitCommandLine(const std::string& text);

}  // namespace platform
