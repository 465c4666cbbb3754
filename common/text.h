#pragma once

#include <string>

namespace pellux {

// Each module reads its texts from its own data file beside the running executable.
enum class TextModule { Tray, MainCtrl, Entity, UI, UIVersion };

const char* textFileName(TextModule module);

// The value of section/key in the module's file (at most 254 characters), or the built-in
// text when the file, section, key or value is missing or empty. Read anew at every call.
std::string text(TextModule module, const std::string& section, const std::string& key,
                 const std::string& builtIn);

// True when section/key holds "RTLUI", compared without regard to case.
bool rightToLeft(TextModule module, const std::string& section, const std::string& key);

}  // namespace pellux
