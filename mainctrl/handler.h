#pragma once

#include "common/connection_point.h"
#include "common/interfaces.h"
#include "mainctrl/manager.h"

namespace pellux {

// The component object: keeps the connected tray sinks and forwards to its manager. Each
// component object owns one manager (the program creates exactly one).
class MainCtrlHandler : public IMainCtrlHandler {
public:
    MainCtrlHandler() = default;
    HRESULT RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override;
    HRESULT Advise(IMainCtrlEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    CMainCtrlManager& manager() { return m_manager; }

private:
    ConnectionPoint<IMainCtrlEvents> m_sinks;
    CMainCtrlManager m_manager;
};

}  // namespace pellux
