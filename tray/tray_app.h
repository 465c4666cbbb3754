#pragma once

#include <cstdint>

#include "common/interfaces.h"

namespace pellux {

// Holds the main control for the whole run of the program.
class TrayApp : public IMainCtrlEvents {
public:
    TrayApp() = default;
    virtual ~TrayApp();

    // Creates and initialises the main control; false ends the program.
    bool start();
    // The orderly end: the main control shuts every component down.
    void stop();

    HRESULT CtrlEventService(int32_t nID) override;
    int32_t trayState() const { return m_trayState; }

private:
    IMainCtrlHandler* m_mainCtrl = nullptr;
    IComponent* m_object = nullptr;
    uint32_t m_cookie = 0;
    int32_t m_trayState = 10;
};

}  // namespace pellux
