#include "command_line.h"

#include <algorithm>

namespace pellux {

std::string joinArguments(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += ' ';
        joined += argv[i];
    }
    return joined;
}

std::optional<std::string> ipPart(const std::string& upper) {
    static constexpr std::string_view kIp = "/IP";
    const size_t ip = upper.find(kIp);
    if (ip == std::string::npos)
        return std::nullopt;
    const size_t afterIp = ip + kIp.size();
    // The opening quote must stand exactly one character after "/IP".
    const size_t open = upper.find('"', afterIp);
    if (open == std::string::npos || open != afterIp + 1)
        return std::nullopt;
    const size_t close = upper.find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return upper.substr(open + 1, close - open - 1);
}

CommandLine parseCommandLine(const std::string& commandLine) {
    std::string upper = commandLine;
    // ASCII only: the switches are ASCII and other bytes stay as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    CommandLine result;
    result.remote = upper.find("/REMOTE") != std::string::npos;
    result.hideUi = upper.find("/HIDEUI") != std::string::npos;
    result.addScanner = upper.find("/ADDSCANNER") != std::string::npos;
    result.address = ipPart(upper);
    return result;
}

}  // namespace pellux
