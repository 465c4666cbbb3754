/*
 * Helpers for the records' shared enums and IPv4 addresses held as host-order 32-bit numbers, with
 * the first octet in the top byte.
 */
#include "records.h"

#include <cstdio>

namespace pellux {

const char* deviceStateName(int32_t state) {
    // Values outside the enum fall to the nullptr return.
    switch (DeviceState(state)) {
        case DeviceState::None:
            return "None";
        case DeviceState::Disconnected:
            return "Disconnected";
        case DeviceState::Unknown:
            return "Unknown";
        case DeviceState::Online:
            return "Online";
        case DeviceState::Busy:
            return "Busy";
        case DeviceState::LogIn:
            return "LogIn";
        case DeviceState::Scanning:
            return "Scanning";
        case DeviceState::PaperJam:
            return "PaperJam";
        case DeviceState::Error:
            return "Error";
    }
    return nullptr;
}

std::string addressToText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF),
                  int((address >> 8) & 0xFF), int(address & 0xFF));
    return text;
}

uint32_t addressFromText(const char* text) {
    if (text == nullptr)
        return 0;
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return 0;
    return (uint32_t(a & 0xFF) << 24) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 8) |
           uint32_t(d & 0xFF);
}

}  // namespace pellux
