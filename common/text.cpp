/*
 * Reads a text by section and key from a module's data file in the executable's directory, falling
 * back to the caller's built-in text. It also decides right-to-left layout from such a value.
 */
#include "text.h"

#include <strings.h>

#include "../platform/ini.h"
#include "../platform/paths.h"

namespace pellux {

namespace {
// The Windows lookup reads into a 255-character buffer.
constexpr size_t kTextBuffer = 255;
}  // namespace

const char* textFileName(TextModule module) {
    switch (module) {
        case TextModule::Tray:
            return "PXCST.dat";
        case TextModule::MainCtrl:
            return "PXCCT.dat";
        case TextModule::Entity:
            return "PXCET.dat";
        case TextModule::UI:
            return "PXCUI.dat";
        case TextModule::UIVersion:
            return "PXClient.dat";
    }
    return "";
}

std::string text(TextModule module, const std::string& section, const std::string& key,
                 const std::string& builtIn) {
    const std::string dir = platform::executableDir();
    if (dir.empty())
        return builtIn;
    std::string value = platform::readProfileString(dir + "/" + textFileName(module), section, key,
                                                    "", kTextBuffer);
    // A missing key and an empty value both give the built-in text, since the read's default is
    // empty.
    return value.empty() ? builtIn : value;
}

bool rightToLeft(TextModule module, const std::string& section, const std::string& key) {
    // The empty built-in makes a missing key compare unequal, which gives false.
    return strcasecmp(text(module, section, key, "").c_str(), "RTLUI") == 0;
}

}  // namespace pellux
