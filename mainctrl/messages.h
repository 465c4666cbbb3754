#pragma once

#include <cstdint>

namespace pellux {

// Private messages of the main control's hidden window.
constexpr uint32_t kMsgEntityEvent = 0x500;
constexpr uint32_t kMsgProtocolEvent = 0x501;
constexpr uint32_t kMsgUIEvent = 0x502;
constexpr uint32_t kMsgDeviceState = 0x503;
// Ended jobs' notifications and failed jobs' boxes, once the scanner has had its answers.
constexpr uint32_t kMsgJobOutcomes = 0x504;
constexpr uint32_t kMsgFindDeviceTimeout = 0x701;
constexpr uint32_t kMsgRegistrationTimeout = 0x702;
constexpr uint32_t kMsgStatusTimeout = 0x703;

constexpr const char* kMainCtrlWindowTitle = "PXCCT_MainControl_Manager";

}  // namespace pellux
