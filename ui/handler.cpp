#include "handler.h"

namespace pellux {

HRESULT ClientUIHandler::RequestUIService(int32_t /*nID*/, int32_t* /*pnRsvd*/,
                                          uintptr_t /*dwpData*/) {
    return S_OK;
}

HRESULT ClientUIHandler::Initialize() {
    return S_OK;
}

HRESULT ClientUIHandler::Advise(IClientUIEvents* sink, uint32_t* cookie) {
    return m_sinks.advise(sink, cookie);
}

HRESULT ClientUIHandler::Unadvise(uint32_t cookie) {
    return m_sinks.unadvise(cookie);
}

void ClientUIHandler::fire(int32_t nID, uint32_t dwIP) {
    m_sinks.fire([&](IClientUIEvents* sink) { sink->UIEventService(nID, dwIP); });
}

}  // namespace pellux
