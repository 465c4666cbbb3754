#pragma once

#include <cstdint>

namespace pellux {

// Events the protocol component fires (message 0x501, wParam = ID, lParam = scanner address).
enum class ProtocolEvent : int32_t {
    DiscoveryReply = 1,
    SubscribeReply = 2,
    TimeoutReply = 3,
    UnsubscribeReply = 4,
    StatusReply = 5,
    DeviceIdReply = 6,
    StatusTrap = 7,
    LocationTrap = 8,
    AddressTrap = 9,
    FirmwareTrap = 10,
    ConnectionRequest = 11,
    ClientPrefRequest = 12,
    ClientPrefAppRequest = 13,
    SessionOpen = 14,
    TimeoutTrap = 15,
    DocumentStart = 16,
    PageStart = 17,
    ScanData = 19,
    PageEnd = 20,
    DocumentEnd = 21,
    SessionEnd = 22,
    JobCancel = 23,
    StartupTrap = 24,
    ConnectionLost = 25,
};

// Events the user-interface component fires (message 0x502, wParam = ID, lParam = dwIP).
enum class UIEvent : int32_t {
    DiscoveryStart = 1,
    DiscoveryAnswered = 2,
    DeviceAdded = 3,
    DeviceRemoved = 4,
    DeviceChanged = 5,
    PreferenceChanged = 6,
    RegisterRequested = 7,
    RefreshRequested = 8,
    TerminateScan = 9,
};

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
