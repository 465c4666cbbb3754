/*
 * Picks the PC's IPv4 address text and device id. determineLocalAddress first takes the first
 * ethernet adapter that has a default gateway. If no adapter qualifies, or the list cannot be
 * read, it falls back to the host-name address. It then matches that address, ignoring case,
 * against the address table and scans the interface table for an ethernet row with the same
 * interface index to get the physical address.
 */
#include "local_address.h"

#include <algorithm>
#include <cstdio>

#include "common/records.h"
#include "platform/ascii.h"
#include "platform/log.h"

namespace pellux {

namespace {

PcDeviceId toDeviceId(const std::vector<uint8_t>& physical) {
    PcDeviceId id{};
    // Longer addresses are cut to the id's size, and shorter ones leave the remaining bytes zero.
    std::copy_n(physical.begin(), std::min(physical.size(), id.size()), id.begin());
    return id;
}

void log(const std::string& line) {
    platform::debugOut(platform::LogCategory::Protocol, line);
}

}  // namespace

std::string physicalAddressText(const std::vector<uint8_t>& bytes) {
    std::string text;
    char hex[3];
    for (uint8_t b : bytes) {
        // Each byte becomes two uppercase hex digits with no separator, so bytes 0A 1B give
        // "0A1B".
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}

LocalAddress determineLocalAddress(NetworkInfo& info) {
    LocalAddress result;
    std::string error;
    if (auto adapters = info.adapters(&error)) {
        for (const AdapterInfo& adapter : *adapters) {
            if (!adapter.ethernet || !adapter.hasDefaultGateway)
                continue;
            result.text = adapter.firstAddress;
            result.deviceId = toDeviceId(adapter.physicalAddress);
            log("NIC Name : " + adapter.description + "\n" +
                "NIC IP Addr : " + adapter.firstAddress + "\n" +
                "NIC Mac Addr : " + physicalAddressText(adapter.physicalAddress) + "\n");
            return result;
        }
    } else {
        log(error);
    }
    result.text = info.hostNameAddress();
    // Marks the address as taken from the host name rather than from a qualifying adapter.
    result.fromHostName = true;

    auto rows = info.addressTable();
    if (!rows) {
        log("Couldn't retrieve network interface information!");
        return result;
    }
    for (const AddressRow& row : *rows) {
        if (!platform::equalsIgnoringCase(addressToText(row.address), result.text))
            continue;
        auto interfaces = info.interfaceTable();
        if (!interfaces) {
            log("Couldn't retrieve network interface information! MacAddr");
            // The interface table is fetched again for each matching address row.
            continue;
        }
        for (const InterfaceRow& interface : *interfaces) {
            if (interface.ethernet && interface.index == row.interfaceIndex) {
                log("Success : Find Mac Addr ");
                // A later matching interface overwrites an earlier one, and every non-matching
                // interface logs a failure line.
                result.deviceId = toDeviceId(interface.physicalAddress);
            } else {
                log("Fail : Find Mac Addr");
            }
        }
    }
    return result;
}

}  // namespace pellux
