#pragma once

#include <cstdint>

namespace pellux {

// Events the component fires: ProtocolEventService(nID, scanner address).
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

// Private messages of the manager's hidden window.
constexpr uint32_t kMsgConnectionError = 0x900;  // wParam scanner address, lParam errno value
constexpr uint32_t kMsgSessionMessage = 0x901;   // wParam connection id, lParam scanner address
constexpr uint32_t kMsgDatagram = 0x902;         // wParam the datagram socket that received

constexpr const char* kProtocolWindowTitle = "PXCCT_Protocol_Manager";

}  // namespace pellux
