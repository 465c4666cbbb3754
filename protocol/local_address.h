#pragma once

// Finding the PC's own IPv4 address and the physical address that serves as its device id.
// The system tables are read through NetworkInfo so that the choice can be tested against
// made-up adapter lists.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/message_builder.h"  // PcDeviceId

namespace pellux {

// One network adapter, in the order the adapter list reports it.
struct AdapterInfo {
    std::string description;
    bool ethernet = false;
    bool hasDefaultGateway = false;
    std::string firstAddress;              // dotted text, empty when the adapter has none
    std::vector<uint8_t> physicalAddress;  // as the adapter reports it (6 bytes for Ethernet)
};

// A row of the IPv4 address table.
struct AddressRow {
    uint32_t address = 0;  // a.b.c.d = a*2^24 + ...
    uint32_t interfaceIndex = 0;
};

// A row of the interface table.
struct InterfaceRow {
    uint32_t index = 0;
    bool ethernet = false;
    std::vector<uint8_t> physicalAddress;
};

class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    // The first IPv4 address the host name resolves to, as dotted text; empty on failure.
    virtual std::string hostNameAddress() = 0;
    // The adapter list; nullopt with a reason in *error when it cannot be read.
    virtual std::optional<std::vector<AdapterInfo>> adapters(std::string* error) = 0;
    virtual std::optional<std::vector<AddressRow>> addressTable() = 0;
    virtual std::optional<std::vector<InterfaceRow>> interfaceTable() = 0;
};

// The tables of the running system: getifaddrs, sysfs and the kernel routing table.
NetworkInfo& systemNetworkInfo();

struct LocalAddress {
    std::string text;       // empty when nothing was found
    PcDeviceId deviceId{};  // all zero when no physical address was found
};

// Prefers the first Ethernet adapter with a default gateway; otherwise the host-name address
// with the physical address of the interface that carries it. Writes the debug lines the
// support staff know from the field.
LocalAddress determineLocalAddress(NetworkInfo& info);

// "%02X" per byte, no separators.
std::string physicalAddressText(const std::vector<uint8_t>& bytes);

}  // namespace pellux
