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
    if (open != std::string::npos && open == afterIp + 1) {
        const size_t close = upper.find('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        return upper.substr(open + 1, close - open - 1);
    }
    // A shell strips the quotes of /IP="10.0.0.7": the address then follows the separator
    // directly and runs to the next blank. Text with a quote in it is not this form.
    if (afterIp + 1 >= upper.size())
        return std::nullopt;
    const char separator = upper[afterIp];
    if (separator != '=' && separator != ':' && separator != ' ')
        return std::nullopt;
    const size_t start = afterIp + 1;
    const size_t end = std::min(upper.find_first_of(" \t\r\n", start), upper.size());
    const std::string address = upper.substr(start, end - start);
    if (address.empty() || address.find('"') != std::string::npos)
        return std::nullopt;
    return address;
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
