#pragma once

#include <optional>
#include <string>

namespace pellux {

// What the tray program's command line asks for. Switches count wherever their text occurs
// in the upper-cased command line, so case and position do not matter.
struct CommandLine {
    bool remote = false;
    bool hideUi = false;
    bool addScanner = false;
    // The address of a valid "/IP" part, taken from the upper-cased text and otherwise
    // unchecked; empty when the part is missing or invalid.
    std::optional<std::string> address;
};

// The arguments after the program name joined with single blanks: the one text the
// switches are searched in. The program's own path is left out, so a folder name such as
// "/opt/remote" can never count as a switch.
std::string joinArguments(int argc, const char* const* argv);

CommandLine parseCommandLine(const std::string& commandLine);

// "/IP", exactly one character of any kind, a double quote, the address, a closing quote; or,
// as a shell passes /IP="..." on, "/IP", one of '=', ':' or a blank, and the address up to
// the next blank.
std::optional<std::string> ipPart(const std::string& upperCommandLine);

}  // namespace pellux
