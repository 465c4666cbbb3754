/*
 * Finds the executable's location and the user's folders from the environment and the XDG rules,
 * and searches PATH for programs. Tests can override the executable directory. The documents
 * folder comes from user-dirs.dirs when that file names one. executablePath, executableDir and
 * findOnPath return empty when nothing is found.
 */
#include "paths.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include <sys/stat.h>

namespace platform {

namespace {
std::string& testExecutableDir() {
    static std::string dir;
    return dir;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // An unset or an empty variable both take the fallback, so HOME="" gives "/".
    return value && *value ? std::string(value) : fallback;
}

// The XDG base directory rules: a relative value is invalid and is ignored.
std::string xdgDir(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A relative value such as XDG_CONFIG_HOME=cfg is ignored in favour of the fallback.
    return value && *value == '/' ? std::string(value) : fallback;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, which holds only "$HOME/..." or absolute paths.
std::string userDocumentsDir() {
    std::ifstream in(configHome() + "/user-dirs.dirs");
    std::string line;
    std::string found;
    // A later matching line replaces an earlier one, so the last valid entry wins.
    while (std::getline(in, line)) {
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
        if (line.rfind(kKey, 0) != 0)
            continue;
        const size_t end = line.find('"', kKey.size());
        if (end == std::string::npos)
            continue;
        std::string value = line.substr(kKey.size(), end - kKey.size());
        // "$HOME" must stand alone or be followed by '/'. "$HOME/Scans" becomes the home folder
        // plus /Scans, while "$HOMEX" and relative values are skipped.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = homeDir() + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found;
}
}  // namespace

std::string executablePath() {
    char buffer[4096];
    // readlink adds no terminator, so the string is built from the returned length n.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, size_t(n));
}

std::string executableDir() {
    if (!testExecutableDir().empty())
        return testExecutableDir();
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

void setExecutableDirForTesting(const std::string& dir) {
    testExecutableDir() = dir;
}

std::string homeDir() {
    return envOr("HOME", "/");
}

std::string dataHome() {
    return xdgDir("XDG_DATA_HOME", homeDir() + "/.local/share");
}

std::string configHome() {
    return xdgDir("XDG_CONFIG_HOME", homeDir() + "/.config");
}

std::string documentsDir() {
    const std::string dir = userDocumentsDir();
    return dir.empty() ? homeDir() + "/Documents" : dir;
}

std::string findOnPath(const std::string& name) {
    // A name containing '/' is a path rather than a command to look up, so it returns empty.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string path = envOr("PATH", "/usr/bin:/bin");
    size_t start = 0;
    // The <= bound lets the last entry be read. Empty entries, as in "/usr/bin:" or "a::b", are
    // skipped. After the last entry, start passes the size and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace platform
