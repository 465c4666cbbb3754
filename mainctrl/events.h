#pragma once

#include <cstdint>

#include "common/protocol_events.h"
#include "common/ui_events.h"

namespace pellux {

// Session and power notification parameters, by their Windows values.
enum class SessionChange : uint32_t {
    ConsoleConnect = 1,
    ConsoleDisconnect = 2,
    RemoteConnect = 3,
    RemoteDisconnect = 4,
    Logon = 5,
    Logoff = 6,
    Lock = 7,
    Unlock = 8,
};

enum class PowerEvent : uint32_t {
    QuerySuspend = 0,
    QuerySuspendFailed = 2,
    Suspend = 4,
    ResumeSuspend = 7,
};

// WM_POWERBROADCAST answer that refuses a suspend query.
constexpr intptr_t kBroadcastQueryDeny = 0x424D5144;
constexpr intptr_t kTrue = 1;

}  // namespace pellux
