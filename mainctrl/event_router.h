#pragma once

#include <cstdint>

namespace pellux {

class CMainCtrlManager;

// Turns each protocol and user-interface event into its series of component requests.
class EventRouter {
public:
    explicit EventRouter(CMainCtrlManager& manager) : m_manager(manager) {}

    // Protocol events 1 to 17 and 19 to 25 have handlers; 18 and other IDs are ignored.
    void onProtocolEvent(int32_t id, uint32_t address);
    // User-interface events 1 to 9.
    void onUIEvent(int32_t id, uint32_t address);
    void onDeviceState(uint32_t address, int32_t state);
    void onSchedulerTimeout(uint32_t message, uintptr_t wParam);

private:
    CMainCtrlManager& m_manager;
};

}  // namespace pellux
