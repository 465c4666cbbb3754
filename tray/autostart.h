#pragma once

#include <string>

namespace pellux {

// The autostart entry: an XDG autostart file whose presence means "on", unless the desktop's
// startup settings switched it off (Hidden=true, X-GNOME-Autostart-enabled=false).
class Autostart {
public:
    // The entry of the running executable in $XDG_CONFIG_HOME/autostart.
    Autostart();
    Autostart(std::string entryPath, std::string executablePath);

    // True when the entry exists and is not switched off.
    bool read() const;
    // On: writes the entry starting the executable with " /HIDEUI"; off: deletes it. An entry
    // that starts another program is never overwritten. Returns false when the folder or file
    // cannot be written, or the entry is someone else's (the caller ignores it).
    bool write(bool on) const;

    const std::string& entryPath() const { return m_entryPath; }
    // The Exec line's value: the quoted executable path followed by " /HIDEUI".
    std::string execValue() const;

private:
    // The entry starts this executable, or starts nothing.
    bool isOurs() const;

    std::string m_entryPath;
    std::string m_executablePath;
};

// The value name the entry's file is named after.
inline constexpr const char* kAutostartName = "PXCSysTrayUI_TALIX";

// Quotes a path as one argument of a desktop entry's Exec key, escaping what the desktop
// entry rules reserve so that the path starts exactly this file.
std::string quoteExecArgument(const std::string& path);

}  // namespace pellux
