#pragma once

#include <cstdint>

namespace pellux {

// Events the protocol component fires: ProtocolEventService(nID, scanner address); the main
// control receives them as message 0x501 with wParam = ID and lParam = the address.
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

}  // namespace pellux
