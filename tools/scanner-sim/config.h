#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "wire.h"

namespace sim {

// What the simulated scanner is and how it answers; set from the command line.
struct Config {
    Bytes uid;  // 8 bytes; empty = the physical address of the first Ethernet interface
    std::string model = "Korvane SX-100 Sim";
    std::string firmware = "1.00.00";
    std::string location = "Simulated scanner";
    uint32_t ip = 0;  // value of the discovery ip attribute; 0 = own address
    // Discovery capabilities by attribute suffix ("xresolution-flag", "max-width", ...).
    std::map<std::string, uint32_t> caps;
    int32_t subscribeResult = 0;
    uint32_t timeout = 600;
    uint8_t status[5] = {0, 0, 0, 1, 0};  // pellux busy, busy, pause, idle, error
    std::set<std::string> silent;         // requests left unanswered
    uint32_t pc = 0;                      // where traps go; 0 = the last requester
    uint16_t port = 1124;
    uint16_t trapPort = 51125;
    uint32_t seed = 1;
};

// Parses the command line into config; prints the reason and returns false on a mistake.
bool parseCommandLine(int argc, char** argv, Config* config, bool* help);
void printHelp();
// "P,B,PA,I,E" into the five status bytes.
bool parseStatus(const std::string& text, uint8_t status[5]);

}  // namespace sim
