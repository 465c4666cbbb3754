/*
 * Forwards requests and start-up to its manager, and passes each state the manager reports to the
 * connected sinks.
 */
#include "handler.h"

namespace pellux {

HRESULT MainCtrlHandler::RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    // The manager's outcome is not passed on: the caller always gets S_OK.
    m_manager.RequestMainCtrlService(nID, pnRsvd, dwpData);
    return S_OK;
}

HRESULT MainCtrlHandler::Initialize() {
    return m_manager.Initialize([this](int32_t state) {
        m_sinks.fire([state](IMainCtrlEvents* sink) { sink->CtrlEventService(state); });
    });
}

HRESULT MainCtrlHandler::Advise(IMainCtrlEvents* sink, uint32_t* cookie) {
    return m_sinks.advise(sink, cookie);
}

HRESULT MainCtrlHandler::Unadvise(uint32_t cookie) {
    return m_sinks.unadvise(cookie);
}

}  // namespace pellux
