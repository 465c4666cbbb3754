#pragma once

// Small wrappers over the socket calls that both kinds of socket need.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace pellux {

constexpr uint16_t kScannerPort = 1124;
constexpr uint16_t kTrapPort = 51125;

// A sender waits for its previous message in rounds of this length, and gives up after
// kSendWaitRounds rounds so that a peer that stops reading cannot freeze the thread.
constexpr int kSendWaitRoundMs = 50;
constexpr int kSendWaitRounds = 100;

// An IPv4 socket address; address 0 is the limited broadcast address.
sockaddr_in socketAddress(uint32_t address, uint16_t port);
// Binds to the local address text (any address when it is empty). Returns 0 or an errno value.
int bindTo(int fd, const std::string& localText, uint16_t port);
// Waits up to ms for the socket to accept more data; true when it can.
bool waitWritable(int fd, int ms);
int setNonBlocking(int fd);
// Shuts both directions down and closes the socket; fd becomes -1. Nothing when already -1.
void shutdownAndClose(int& fd);

}  // namespace pellux
