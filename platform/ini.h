#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Private-profile (INI) files with the Windows rules: section and key names compare without
// regard to case, names and values are trimmed, lines starting with ';' are comments, and a
// missing file, section or key gives the default.

// The value, cut to bufferSize - 1 characters (the Windows buffer keeps one for the zero).
std::string readProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& defaultValue,
                              size_t bufferSize = 255);
// The leading decimal number of the value (with an optional sign), or the default when the
// key is missing; a value without digits gives 0.
int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue);
// The "key=value" lines of a section in file order.
std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& path,
                                                                    const std::string& section);
// Sets a key, adding the section or key where missing and keeping every other line.
bool writeProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);
bool deleteProfileKey(const std::string& path, const std::string& section, const std::string& key);

}  // namespace platform
