/*
 * Passes requests and initialization to the manager, answering S_OK whatever it does, and passes
 * event subscriptions to the connection point, whose result is returned.
 */
#include "handler.h"

namespace pellux {

HRESULT EntityHandler::RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    m_manager.RequestEntityService(nID, pnRsvd, dwpData);
    return S_OK;
}

HRESULT EntityHandler::Initialize() {
    m_manager.Initialize(this);
    return S_OK;
}

HRESULT EntityHandler::Advise(IEntityEvents* sink, uint32_t* cookie) {
    return m_sinks.advise(sink, cookie);
}

HRESULT EntityHandler::Unadvise(uint32_t cookie) {
    return m_sinks.unadvise(cookie);
}

}  // namespace pellux
