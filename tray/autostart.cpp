#include "autostart.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/ini.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace pellux {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
// Read whole, so that a long path compares as it is.
constexpr size_t kLongestValue = 65536;

bool makeFolders(const std::string& folder) {
    if (folder.empty())
        return false;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

}  // namespace

Autostart::Autostart()
    : Autostart(platform::configHome() + "/autostart/" + kAutostartName + ".desktop",
                platform::executablePath()) {}

Autostart::Autostart(std::string entryPath, std::string executablePath)
    : m_entryPath(std::move(entryPath)), m_executablePath(std::move(executablePath)) {}

bool Autostart::read() const {
    struct stat st {};
    if (lstat(m_entryPath.c_str(), &st) != 0)
        return false;
    // The desktop's own startup settings switch an entry off without deleting it.
    const auto key = [this](const char* name) {
        return platform::readProfileString(m_entryPath, kEntryGroup, name, "");
    };
    return key("Hidden") != "true" && key("X-GNOME-Autostart-enabled") != "false";
}

bool Autostart::isOurs() const {
    const std::string exec =
        platform::readProfileString(m_entryPath, kEntryGroup, "Exec", "", kLongestValue);
    return exec.empty() || exec == execValue();
}

std::string quoteExecArgument(const std::string& path) {
    // Inside quotes '"', '`', '$' and '\' take a backslash; then the string rules double
    // every backslash, and '%' is a field code unless doubled.
    std::string quoted = "\"";
    for (char c : path) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string Autostart::execValue() const {
    return quoteExecArgument(m_executablePath) + " /HIDEUI";
}

bool Autostart::write(bool on) const {
    if (!on) {
        if (unlink(m_entryPath.c_str()) != 0 && errno != ENOENT) {
            platform::debugf(platform::LogCategory::Tray, "cannot delete %s", m_entryPath.c_str());
            return false;
        }
        return true;
    }
    struct stat st {};
    if (lstat(m_entryPath.c_str(), &st) == 0 && !isOurs()) {
        platform::debugf(platform::LogCategory::Tray, "%s starts another program: kept",
                         m_entryPath.c_str());
        return false;
    }
    const size_t slash = m_entryPath.rfind('/');
    if (slash == std::string::npos || !makeFolders(m_entryPath.substr(0, slash)))
        return false;
    // A whole new file replaces the old one, so a reader never sees half an entry.
    const std::string temp = m_entryPath + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Pellux\n"
            << "Exec=" << execValue() << "\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
        out.flush();
        if (!out) {
            out.close();
            unlink(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_entryPath.c_str()) != 0) {
        unlink(temp.c_str());
        platform::debugf(platform::LogCategory::Tray, "cannot write %s", m_entryPath.c_str());
        return false;
    }
    return true;
}

}  // namespace pellux
