#pragma once

#include <cstdint>

#include "common/protocol_events.h"

namespace pellux {

// Private messages of the manager's hidden window.
// The connection error names the failed connection, not just its scanner: a receive error is
// handled later, when the scanner may already have a new connection that must stay open.
constexpr uint32_t kMsgConnectionError = 0x900;  // wParam connection id, lParam errno value
constexpr uint32_t kMsgSessionMessage = 0x901;   // wParam connection id, lParam scanner address
constexpr uint32_t kMsgDatagram = 0x902;         // wParam the datagram socket that received

constexpr const char* kProtocolWindowTitle = "PXCCT_Protocol_Manager";

}  // namespace pellux
