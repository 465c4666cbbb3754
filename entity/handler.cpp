#include "handler.h"

namespace pellux {

HRESULT EntityHandler::RequestEntityService(int32_t /*nID*/, int32_t* /*pnRsvd*/,
                                            uintptr_t /*dwpData*/) {
    return S_OK;
}

HRESULT EntityHandler::Initialize() {
    return S_OK;
}

HRESULT EntityHandler::Advise(IEntityEvents* sink, uint32_t* cookie) {
    return m_sinks.advise(sink, cookie);
}

HRESULT EntityHandler::Unadvise(uint32_t cookie) {
    return m_sinks.unadvise(cookie);
}

void EntityHandler::fire(int32_t nID, uint32_t dwIP) {
    m_sinks.fire([&](IEntityEvents* sink) { sink->EntityEventService(nID, dwIP); });
}

}  // namespace pellux
