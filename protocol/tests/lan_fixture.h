/*
 * Test fixture that runs a ProtocolHandler on the PC side of the test LAN and acts as its event
 * sink. SetUp skips when the LAN is absent, registers the fixture with Advise, initializes the
 * handler and checks that the chosen local address is the PC's. Every announced event is added to
 * events in arrival order and passed to the optional onEvent hook. Tests send requests through
 * request() and block in waitForEvents, which drives the event loop until the cumulative count for
 * an id is reached.
 */
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/interfaces.h"
#include "common/requests.h"
#include "platform/event_loop.h"
#include "protocol/handler.h"
#include "protocol/manager.h"
#include "protocol/tests/lan_support.h"

namespace pellux::test {

// The real component in the PC namespace of the test LAN, with a sink that records events.
class LanFixture : public ::testing::Test, public IProtocolEvents {
protected:
    // The fixture is registered as sink before Initialize, and a failed Advise or Initialize ends
    // the test before it runs.
    void SetUp() override {
        if (lanName().empty())
            GTEST_SKIP() << "needs the test LAN (tools/lan run)";
        handler = std::make_unique<ProtocolHandler>();
        uint32_t cookie = 0;
        ASSERT_EQ(handler->Advise(this, &cookie), S_OK);
        ASSERT_EQ(handler->Initialize(), S_OK);
        ASSERT_EQ(manager().localAddressText(), "192.0.2.10");
    }
    void TearDown() override { handler.reset(); }

    // Events are recorded before the hook runs, so the hook and countOf already include the
    // current event.
    HRESULT ProtocolEventService(int32_t nID, uint32_t dwIP) override {
        events.push_back({nID, dwIP});
        if (onEvent)
            onEvent(nID, dwIP);
        return S_OK;
    }

    CProtocolManager& manager() { return *handler->manager(); }
    // The data pointer travels as an integer; the request kind decides what it must point to.
    void request(ProtocolRequest r, uint32_t ip, void* data = nullptr, int32_t* count = nullptr) {
        handler->RequestProtocolService(int32_t(r), ip, reinterpret_cast<uintptr_t>(data), count);
    }
    size_t countOf(int32_t id) const {
        return size_t(std::count_if(events.begin(), events.end(),
                                    [id](const auto& e) { return e.first == id; }));
    }
    // Runs the event loop until n events of that id have arrived in all.
    bool waitForEvents(int32_t id, size_t n, int timeoutMs = 5000) {
        // Because counts are never reset, callers pass the earlier count plus one to wait for a
        // new event.
        return platform::runUntil([&] { return countOf(id) >= n; }, timeoutMs);
    }
    // Yields the PC's eth0 hardware address as 12 hex digits plus "0000", the 16-digit uid form
    // the simulator reports. If the file cannot be read, only "0000" is returned.
    static std::string pcPhysicalAddressHex() {
        std::ifstream in("/sys/class/net/eth0/address");
        std::string mac, out;
        std::getline(in, mac);
        for (char c : mac)
            if (c != ':')
                out += c;
        return out + "0000";
    }

    std::unique_ptr<ProtocolHandler> handler;
    // Pairs of event id and scanner address, kept for the whole test.
    std::vector<std::pair<int32_t, uint32_t>> events;
    std::function<void(int32_t, uint32_t)> onEvent;
};

}  // namespace pellux::test
