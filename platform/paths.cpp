#include "paths.h"

#include <unistd.h>
#include <cstdlib>

#include <sys/stat.h>

#include <QStandardPaths>

namespace platform {

namespace {
std::string& testExecutableDir() {
    static std::string dir;
    return dir;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}
}  // namespace

std::string executablePath() {
    char buffer[4096];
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
    return envOr("XDG_DATA_HOME", homeDir() + "/.local/share");
}

std::string configHome() {
    return envOr("XDG_CONFIG_HOME", homeDir() + "/.config");
}

std::string documentsDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        return homeDir() + "/Documents";
    return dir.toStdString();
}

std::string findOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string path = envOr("PATH", "/usr/bin:/bin");
    size_t start = 0;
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
