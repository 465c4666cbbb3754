#pragma once

// Finding the PC's own IPv4 address and the physical address that serves as its device id.
// The system tables are read through NetworkInfo so that the choice can be tested against
// made-up adapter lists.

#include <array>
#include <cstdint>
#include <memory>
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

// Notifications of changes to links, IPv4 addresses and routes, so that the local address is
// determined again only after one.
class NetworkChanges {
public:
    virtual ~NetworkChanges() = default;
    // A descriptor that becomes readable when changes are waiting; -1 when there is none.
    virtual int descriptor() const = 0;
    // Reads every notification waiting, without blocking. True when any arrived, when some
    // were lost, or when changes cannot be watched at all.
    virtual bool drain() = 0;
};

class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    // The first IPv4 address the host name stands for, as dotted text; empty on failure.
    // Must not block: it is asked on the event thread.
    virtual std::string hostNameAddress() = 0;
    // The host name as the system reports it now; a change of it calls for a new choice.
    virtual std::string hostName() = 0;
    // A new watch of the tables; changes made after this call are reported by it.
    virtual std::unique_ptr<NetworkChanges> watchChanges() = 0;
    // The adapter list; nullopt with a reason in *error when it cannot be read.
    virtual std::optional<std::vector<AdapterInfo>> adapters(std::string* error) = 0;
    virtual std::optional<std::vector<AddressRow>> addressTable() = 0;
    virtual std::optional<std::vector<InterfaceRow>> interfaceTable() = 0;
};

// The tables of the running system: the kernel's links, addresses and routes over netlink,
// and the host name's address from the hosts file.
NetworkInfo& systemNetworkInfo();

// The first IPv4 address the hosts file at `path` gives for `host` (names compared without
// case), as dotted text; empty when it has none.
std::string hostsFileAddress(const std::string& path, const std::string& host);

struct LocalAddress {
    std::string text;       // empty when nothing was found
    PcDeviceId deviceId{};  // all zero when no physical address was found
    // The address came from the host name (no Ethernet adapter with a gateway decided), so a
    // new host name may change it.
    bool fromHostName = false;
};

// Prefers the first Ethernet adapter with a default gateway; otherwise the host-name address
// (looked up only then) with the physical address of the interface that carries it. Writes the
// debug lines the support staff know from the field.
LocalAddress determineLocalAddress(NetworkInfo& info);

// "%02X" per byte, no separators.
std::string physicalAddressText(const std::vector<uint8_t>& bytes);

}  // namespace pellux
