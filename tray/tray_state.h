#pragma once

#include <cstdint>
#include <optional>

#include "common/records.h"

namespace pellux {

// The icons of the notification area by their resource numbers.
enum class TrayIcon : int32_t {
    Printer = 148,
    Disconnected = 149,
    Warning = 150,
    Scanning = 151,
};

// What the main control fires through CtrlEventService: TrayState of common/records.h.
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
