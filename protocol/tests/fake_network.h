#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/local_address.h"

namespace pellux::test {

// Made-up system tables for the local address choice.
class FakeNetwork : public NetworkInfo {
public:
    std::string hostAddress;
    std::optional<std::vector<AdapterInfo>> adapterList = std::vector<AdapterInfo>{};
    std::optional<std::vector<AddressRow>> addresses = std::vector<AddressRow>{};
    std::optional<std::vector<InterfaceRow>> interfaces = std::vector<InterfaceRow>{};

    std::string hostNameAddress() override { return hostAddress; }
    std::optional<std::vector<AdapterInfo>> adapters(std::string* error) override {
        if (!adapterList && error)
            *error = "adapter list unreadable";
        return adapterList;
    }
    std::optional<std::vector<AddressRow>> addressTable() override { return addresses; }
    std::optional<std::vector<InterfaceRow>> interfaceTable() override { return interfaces; }
};

}  // namespace pellux::test
