#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/local_address.h"

namespace pellux::test {

// Made-up system tables for the local address choice. A change is announced with
// notifyChange(), which the watch reports as the kernel's notifications would be: one byte
// per notification on a descriptor the event loop watches.
class FakeNetwork : public NetworkInfo {
public:
    std::string hostAddress;
    std::string host = "pellux-test";
    int hostNameReads = 0;
    std::optional<std::vector<AdapterInfo>> adapterList = std::vector<AdapterInfo>{};
    std::optional<std::vector<AddressRow>> addresses = std::vector<AddressRow>{};
    std::optional<std::vector<InterfaceRow>> interfaces = std::vector<InterfaceRow>{};
    int adapterReads = 0;  // how often the tables were read
    int hostLookups = 0;   // how often the host name's address was asked for

    FakeNetwork() {
        if (pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    ~FakeNetwork() override {
        for (int fd : m_pipe)
            if (fd >= 0)
                close(fd);
    }

    void notifyChange(int notifications = 1) {
        for (int i = 0; i < notifications; ++i)
            [[maybe_unused]] auto n = write(m_pipe[1], "x", 1);
    }

    std::string hostNameAddress() override {
        ++hostLookups;
        return hostAddress;
    }
    std::string hostName() override {
        ++hostNameReads;
        return host;
    }
    std::unique_ptr<NetworkChanges> watchChanges() override {
        return std::make_unique<Watch>(m_pipe[0]);
    }
    std::optional<std::vector<AdapterInfo>> adapters(std::string* error) override {
        ++adapterReads;
        if (!adapterList && error)
            *error = "adapter list unreadable";
        return adapterList;
    }
    std::optional<std::vector<AddressRow>> addressTable() override { return addresses; }
    std::optional<std::vector<InterfaceRow>> interfaceTable() override { return interfaces; }

private:
    class Watch : public NetworkChanges {
    public:
        explicit Watch(int fd) : m_fd(fd) {}
        int descriptor() const override { return m_fd; }
        bool drain() override {
            char buffer[64];
            bool any = false;
            while (read(m_fd, buffer, sizeof buffer) > 0)
                any = true;
            return any;
        }

    private:
        int m_fd;
    };

    int m_pipe[2];
};

}  // namespace pellux::test
