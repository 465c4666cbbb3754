/*
 * Finds launchable desktop applications by reading the desktop-entry files under the XDG data
 * folders. applicationFolders lists the search folders. installedApplications walks them and reads
 * each entry with parseDesktopEntry, which takes the program from the Exec line through
 * execProgram. Programs without a slash are then looked up on the PATH, and those that are not
 * executable are dropped. iconForProgram searches the sorted result for an icon by program path.
 */
#include "desktop_applications.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "ui/destination_page_rules.h"

namespace pellux {

namespace {

// Entry files larger than this are skipped without being read.
constexpr size_t kMaxEntryBytes = 256 * 1024;

// Strips only spaces, tabs and carriage returns; a line made only of these yields an empty string.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Empty items, as from "::" or a trailing colon, are dropped.
std::vector<std::string> splitColons(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ':');) {
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

}  // namespace

// Examples: `"/opt/My App/run" %U` gives /opt/My App/run, and `firefox %u` gives firefox. Inside
// quotes, a backslash makes the next character literal, and an unclosed quote takes the rest of
// the line.
std::string execProgram(const std::string& exec) {
    std::string word;
    size_t i = exec.find_first_not_of(' ');
    if (i == std::string::npos)
        return {};
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
        return word;
    }
    const size_t end = exec.find(' ', i);
    // Without a further space, the word runs to the end of the line.
    return exec.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

DesktopApplication parseDesktopEntry(const std::string& text) {
    DesktopApplication app;
    std::string exec, type;
    bool hidden = false, inMain = false;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Only keys inside the [Desktop Entry] group count. Any other group header turns
            // reading off until that group header appears again.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inMain || eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        // A repeated key keeps its last value. Localised keys such as Name[de] do not match and
        // are ignored.
        if (key == "Name")
            app.name = value;
        else if (key == "Icon")
            app.icon = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "Type")
            type = value;
        else if ((key == "NoDisplay" || key == "Hidden") && value == "true")
            hidden = true;
    }
    // A refused entry may still carry a name and icon, but its program stays empty, which is how
    // callers recognise the refusal.
    if (!hidden && type == "Application" && !app.name.empty())
        app.program = execProgram(exec);
    return app;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders{platform::dataHome() + "/applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS falls back to /usr/local/share and /usr/share.
    for (const std::string& d : splitColons(dirs && *dirs ? dirs : "/usr/local/share:/usr/share"))
        folders.push_back(d + "/applications");
    return folders;
}

std::vector<DesktopApplication> installedApplications(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::vector<DesktopApplication> apps;
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path& path = it->path();
            // is_regular_file follows symbolic links, so a link to an entry file counts as an
            // entry.
            if (path.extension() != ".desktop" || !it->is_regular_file(ec))
                continue;
            // The id is the path relative to its folder, so the earliest folder holding an id
            // wins. The id is recorded before the size and program checks, so a refused entry
            // still hides later entries with the same id.
            const std::string id = fs::relative(path, folder, ec).string();
            if (!seen.insert(id).second)
                continue;
            if (it->file_size(ec) > kMaxEntryBytes)
                continue;
            std::ifstream file(path);
            std::stringstream text;
            text << file.rdbuf();
            DesktopApplication app = parseDesktopEntry(text.str());
            if (app.program.empty())
                continue;
            // A bare command name is looked up on the PATH, so that program holds the resolved
            // path that iconForProgram compares against.
            if (app.program.find('/') == std::string::npos)
                app.program = platform::findOnPath(app.program);
            // An application whose program is gone is not offered.
            if (!isExecutableProgram(app.program))
                continue;
            app.entryFile = path.string();
            apps.push_back(std::move(app));
        }
    }
    // Names are compared byte by byte, not in locale order.
    std::sort(apps.begin(), apps.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

std::string iconForProgram(const std::vector<DesktopApplication>& apps,
                           const std::string& program) {
    // Matching is by exact string on the resolved program, and the first match in name order wins.
    for (const DesktopApplication& app : apps) {
        if (app.program == program)
            return app.icon;
    }
    return {};
}

}  // namespace pellux
