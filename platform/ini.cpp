/*
 * Reads and edits INI files as lines: readLines loads the file with carriage returns stripped, and
 * sectionName and keyValue classify each trimmed line. The public functions walk the sections,
 * comparing names with equalsIgnoringCase, and readers take the first matching key in file order.
 * Writers change the line vector in memory and hand the whole text to replaceFile through
 * writeLines, which ends every line with "\n".
 */
#include "ini.h"

#include "files.h"
#include "platform/ascii.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Lines of a CRLF file lose the "\r" here, and writeLines writes them back with "\n"
        // alone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// "[name]" gives name; other lines give false.
bool sectionName(const std::string& line, std::string& name) {
    std::string t = trim(line);
    // A lone "[" is rejected; text after the first "]" is ignored, so "[a] x" gives "a", and "[]"
    // gives an empty name.
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

bool keyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';')
        return false;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    // A value enclosed in one pair of double quotes loses them, as on Windows.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return true;
}

bool findValue(const std::string& path, const std::string& section, const std::string& key,
               std::string& value) {
    std::vector<std::string> lines;
    if (!readLines(path, lines))
        return false;
    bool inSection = false;
    for (const auto& line : lines) {
        std::string name;
        if (sectionName(line, name)) {
            inSection = platform::equalsIgnoringCase(name, section);
            continue;
        }
        std::string k, v;
        if (inSection && keyValue(line, k, v) && platform::equalsIgnoringCase(k, key)) {
            value = v;
            return true;
        }
    }
    return false;
}

// The whole file is replaced in one step, so a failed write never leaves it cut.
bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines)
        content += line + "\n";
    return bool(replaceFile(path, content));
}

}  // namespace

std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& defaultValue,
                              size_t bufferSize) {
    std::string value;
    if (!findValue(path, section, key, value))
        value = defaultValue;
    // This check comes before the cut so that bufferSize - 1 never wraps around below zero.
    if (bufferSize == 0)
        return {};
    if (value.size() > bufferSize - 1)
        value.resize(bufferSize - 1);
    return value;
}

int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue) {
    std::string value;
    if (!findValue(path, section, key, value))
        return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    long long n = 0;
    // Reading stops at the first non-digit: "12ab" gives 12, and "ab" gives 0.
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        n = n * 10 + (value[i++] - '0');
        // The clamp keeps n within int as digits go on: "99999999999" gives 2147483647, and with a
        // minus sign -2147483647.
        if (n > 0x7FFFFFFF)
            n = 0x7FFFFFFF;
    }
    return int(negative ? -n : n);
}

std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& path,
                                                                    const std::string& section) {
    std::vector<std::pair<std::string, std::string>> result;
    std::vector<std::string> lines;
    if (!readLines(path, lines))
        return result;
    bool inSection = false;
    for (const auto& line : lines) {
        std::string name;
        if (sectionName(line, name)) {
            inSection = platform::equalsIgnoringCase(name, section);
            continue;
        }
        std::string k, v;
        if (inSection && keyValue(line, k, v))
            result.emplace_back(k, v);
    }
    return result;
}

bool writeProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::vector<std::string> lines;
    // The result is not checked: a missing file leaves lines empty, so the section and the key are
    // created.
    readLines(path, lines);
    bool inSection = false;
    bool sectionSeen = false;
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionName(lines[i], name)) {
            // The next section header ends the wanted section, and the key is inserted at
            // insertAt.
            if (inSection)
                break;
            inSection = platform::equalsIgnoringCase(name, section);
            if (inSection) {
                sectionSeen = true;
                insertAt = i + 1;
            }
            continue;
        }
        std::string k, v;
        if (!inSection)
            continue;
        // insertAt follows the last non-blank line of the section. For "[a]", "x=1", "", "[b]" it
        // is 2, so a new key goes before the blank line.
        if (!trim(lines[i]).empty())
            insertAt = i + 1;
        if (keyValue(lines[i], k, v) && platform::equalsIgnoringCase(k, key)) {
            // The key keeps the case it has in the file, and the line is rewritten without spaces
            // around "=".
            lines[i] = k + "=" + value;
            return writeLines(path, lines);
        }
    }
    // A missing section is appended at the end of the file, with the key right after it.
    if (!sectionSeen) {
        lines.push_back("[" + section + "]");
        insertAt = lines.size();
    }
    lines.insert(lines.begin() + long(insertAt), key + "=" + value);
    return writeLines(path, lines);
}

bool deleteProfileKey(const std::string& path, const std::string& section, const std::string& key) {
    std::vector<std::string> lines;
    if (!readLines(path, lines))
        return false;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionName(lines[i], name)) {
            inSection = platform::equalsIgnoringCase(name, section);
            continue;
        }
        std::string k, v;
        if (inSection && keyValue(lines[i], k, v) && platform::equalsIgnoringCase(k, key)) {
            // Only the first matching key is removed; a duplicate later in the file stays.
            lines.erase(lines.begin() + long(i));
            return writeLines(path, lines);
        }
    }
    // A key that is not there counts as deleted; only an unreadable file gives false.
    return true;
}

}  // namespace platform
