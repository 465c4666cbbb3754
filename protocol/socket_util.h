#pragma once

// What both kinds of scanner socket share: the ports, the wait before a send, the peer
// address. The socket calls themselves are platform/sockets.h.

#include <cstdint>

#include "platform/sockets.h"

namespace pellux {

constexpr uint16_t kScannerPort = 1124;
constexpr uint16_t kTrapPort = 51125;

// A sender waits for its previous message in rounds of this length, and gives up after
// kSendWaitRounds rounds so that a peer that stops reading cannot freeze the thread.
constexpr int kSendWaitRoundMs = 50;
constexpr int kSendWaitRounds = 100;

// An IPv4 socket address; address 0 is the limited broadcast address.
sockaddr_in socketAddress(uint32_t address, uint16_t port);

}  // namespace pellux
