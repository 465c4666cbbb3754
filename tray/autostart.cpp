/*
 * Manages the desktop autostart entry that starts this program with /HIDEUI. read() says whether
 * the entry exists and has not been switched off. write() creates or deletes it. refresh()
 * rewrites an enabled entry whose Exec line points at another copy of the program.
 * quoteExecArgument and unquoteExecArgument convert a path to and from the quoted Exec form, and
 * isOurs uses them to tell this program's entries apart from ones that start something else, which
 * are left untouched.
 */
#include "autostart.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace pellux {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
// The leading space separates the flag from the quoted path in the Exec value.
constexpr const char* kHideUiArgument = " /HIDEUI";
constexpr const char* kProgramName = "/pxcsysui";
// Read whole, so that a long path compares as it is.
constexpr size_t kLongestValue = 65536;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The entry lives in the configuration home's autostart folder and points at the running
// executable.
Autostart::Autostart()
    : Autostart(platform::configHome() + "/autostart/" + kAutostartName + ".desktop",
                platform::executablePath()) {}

Autostart::Autostart(std::string entryPath, std::string executablePath)
    : m_entryPath(std::move(entryPath)), m_executablePath(std::move(executablePath)) {}

// lstat treats an entry that is a symbolic link as present even when the link is dangling. A
// missing entry reads as off.
bool Autostart::read() const {
    struct stat st {};
    if (lstat(m_entryPath.c_str(), &st) != 0)
        return false;
    // The desktop's own startup settings switch an entry off without deleting it.
    const auto key = [this](const char* name) {
        return platform::readProfileString(m_entryPath, kEntryGroup, name, "");
    };
    // A missing key reads as "", so an entry without either key counts as on.
    return key("Hidden") != "true" && key("X-GNOME-Autostart-enabled") != "false";
}

// The path /a$b%c becomes "/a\\$b%%c" with the quotes, and a backslash in the path becomes four.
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

// Undoes quoteExecArgument in two passes. "/a\\$b%%c" first becomes "/a\$b%c", then drops the
// backslash to give /a$b%c. A backslash or "%%" right before the closing quote is kept as it is.
std::string unquoteExecArgument(const std::string& quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return {};
    // The string rules first (backslash escapes, doubled '%'), then the quoting's backslashes.
    std::string unescaped;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '\\' && i + 2 < quoted.size()) {
            const char next = quoted[++i];
            switch (next) {
                case 'n':
                    unescaped += '\n';
                    break;
                case 'r':
                    unescaped += '\r';
                    break;
                case 't':
                    unescaped += '\t';
                    break;
                case '\\':
                    unescaped += '\\';
                    break;
                default:
                    unescaped += c;
                    unescaped += next;
            }
        } else if (c == '%' && i + 2 < quoted.size() && quoted[i + 1] == '%') {
            unescaped += '%';
            ++i;
        } else {
            unescaped += c;
        }
    }
    std::string path;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] == '\\' && i + 1 < unescaped.size())
            ++i;
        path += unescaped[i];
    }
    // Only the exact form we write counts; anything else a person wrote is not ours.
    return quoteExecArgument(path) == quoted ? path : std::string();
}

// /usr/bin/pxcsysui gives "/usr/bin/pxcsysui" /HIDEUI, quotes included.
std::string Autostart::execValue() const {
    return quoteExecArgument(m_executablePath) + kHideUiArgument;
}

// An empty Exec counts as ours, and so does the current value. So does any exactly quoted path
// ending in /pxcsysui followed by /HIDEUI. A failed unquote yields "", which fails the
// program-name check.
bool Autostart::isOurs(const std::string& exec) const {
    if (exec.empty() || exec == execValue())
        return true;
    if (!endsWith(exec, kHideUiArgument))
        return false;
    const std::string program =
        unquoteExecArgument(exec.substr(0, exec.size() - std::string(kHideUiArgument).size()));
    return endsWith(program, kProgramName);
}

// Acts only on an existing, enabled entry when the executable path is known. It returns true only
// when the entry was actually rewritten.
bool Autostart::refresh() const {
    if (m_executablePath.empty() || !read())
        return false;
    const std::string exec =
        platform::readProfileString(m_entryPath, kEntryGroup, "Exec", "", kLongestValue);
    if (exec == execValue())
        return false;
    if (!isOurs(exec)) {
        platform::debugf(platform::LogCategory::Tray, "%s starts another program: kept",
                         m_entryPath.c_str());
        return false;
    }
    platform::debugf(platform::LogCategory::Tray, "autostart entry now starts %s",
                     m_executablePath.c_str());
    return write(true);
}

bool Autostart::write(bool on) const {
    // Deleting an entry that is already gone counts as success.
    if (!on) {
        if (unlink(m_entryPath.c_str()) != 0 && errno != ENOENT) {
            platform::debugf(platform::LogCategory::Tray, "cannot delete %s", m_entryPath.c_str());
            return false;
        }
        return true;
    }
    // An existing entry that starts another program is kept, and write reports false.
    struct stat st {};
    if (lstat(m_entryPath.c_str(), &st) == 0 &&
        !isOurs(platform::readProfileString(m_entryPath, kEntryGroup, "Exec", "", kLongestValue))) {
        platform::debugf(platform::LogCategory::Tray, "%s starts another program: kept",
                         m_entryPath.c_str());
        return false;
    }
    const size_t slash = m_entryPath.rfind('/');
    // A path without a folder part fails. Missing folders are created with mode 0700.
    if (slash == std::string::npos || !platform::makeFolders(m_entryPath.substr(0, slash), 0700))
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
        // Flushing before the check catches a failed write. The temporary file is then removed
        // instead of being installed.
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
