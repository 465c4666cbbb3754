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
    // At start: an entry of ours that starts another copy of the program (a build folder, an
    // older install, a moved program) is rewritten to start this one, so that no stale entry
    // stays behind. An entry that is off, or that starts anything else, is left alone.
    // Returns true when the entry was rewritten.
    bool refresh() const;

    const std::string& entryPath() const { return m_entryPath; }
    // The Exec line's value: the quoted executable path followed by " /HIDEUI".
    std::string execValue() const;

private:
    // The entry holds nothing, or starts this executable or another copy of the program in the
    // form this class writes.
    bool isOurs(const std::string& exec) const;

    std::string m_entryPath;
    std::string m_executablePath;
};

// The value name the entry's file is named after.
inline constexpr const char* kAutostartName = "PXCSysTrayUI_TALIX";

// Quotes a path as one argument of a desktop entry's Exec key, escaping what the desktop
// entry rules reserve so that the path starts exactly this file.
std::string quoteExecArgument(const std::string& path);
// The path of one argument quoted exactly as quoteExecArgument writes it, or empty for any
// other text.
std::string unquoteExecArgument(const std::string& quoted);

}  // namespace pellux
