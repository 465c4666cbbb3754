#pragma once

// The installed applications as the desktop lists them: the desktop entries (*.desktop) of
// the XDG data folders, each with its name, icon and the program its Exec line starts.

#include <string>
#include <vector>

namespace pellux {

struct DesktopApplication {
    std::string name;
    std::string icon;     // a theme icon name or an absolute file
    std::string program;  // the resolved executable
    std::string entryFile;
};

// One entry from its text; empty program when it is no launchable application (hidden, not
// of type Application, or an Exec line without a program).
DesktopApplication parseDesktopEntry(const std::string& text);

// The first word of an Exec line, with its quoting removed.
std::string execProgram(const std::string& exec);

// The folders searched: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
std::vector<std::string> applicationFolders();

// Every launchable application whose program exists and may be executed, sorted by name; an
// entry of an earlier folder hides one of the same file name in a later folder.
std::vector<DesktopApplication> installedApplications(const std::vector<std::string>& folders);

// The icon of the application that starts this program, or empty.
std::string iconForProgram(const std::vector<DesktopApplication>& apps, const std::string& program);

}  // namespace pellux
