#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config.h"
#include "wire.h"

namespace sim {

// The UDP side of the simulated scanner and its command interpreter.
class Simulator {
public:
    explicit Simulator(Config config);
    ~Simulator();
    // Opens the sockets; false (with a report) when that fails.
    bool open();
    // Runs until "quit" or the end of standard input; returns the exit status.
    int run();

private:
    void onDatagram();
    void answer(const std::string& request, const Message& m, const sockaddr_in& from);
    void onCommand(const std::string& line);
    // to: where the trap goes instead of the PC; from: the source address instead of this
    // scanner's (0 = the usual one).
    void trapCommand(const std::vector<std::string>& words, uint32_t to = 0, uint32_t from = 0);
    void scanCommand(const std::vector<std::string>& words);
    void sendTrap(const Bytes& message, uint32_t to = 0, uint32_t from = 0);
    // To the PC's trap port, or to `port` when it is not 0.
    void sendToPc(const Bytes& bytes, uint16_t port = 0);
    Bytes discoveryReply() const;

    Config m_config;
    int m_udp = -1;
    int m_tcp = -1;  // listens for the PC's session connection
    uint32_t m_ownAddress = 0;
    uint32_t m_lastPc = 0;
    std::mt19937 m_random;
    bool m_quit = false;
};

// "%d.%d.%d.%d" of a host-order address.
std::string addressText(uint32_t address);
// Reports a line on standard output at once.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sim
