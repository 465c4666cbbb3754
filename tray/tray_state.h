#pragma once

#include <cstdint>
#include <optional>

namespace pellux {

// The icons of the notification area by their resource numbers.
enum class TrayIcon : int32_t {
    Printer = 148,
    Disconnected = 149,
    Warning = 150,
    Scanning = 151,
};

// What the main control fires through CtrlEventService.
enum class TrayState : int32_t {
    NoDevice = 1,
    Disconnected = 2,
    Unknown = 3,
    Online = 4,
    Busy = 5,
    Login = 6,
    Scanning = 7,
    PaperJam = 8,
    Error = 9,
    ProjectName = 10,
};

inline constexpr int32_t kTrayStateCount = 10;

struct TrayStateRow {
    TrayState state;
    TrayIcon icon;
    const char* key;  // in section "Tooltip"
    const char* builtIn;
};

// The row of a TrayState value, or nothing for a value outside 1 to 10.
std::optional<TrayStateRow> trayStateRow(int32_t state);

}  // namespace pellux
