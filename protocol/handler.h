#pragma once

#include "common/connection_point.h"
#include "common/interfaces.h"

namespace pellux {

// The protocol component object: the request entry and the event connection point.
class ProtocolHandler : public IProtocolHandler {
public:
    HRESULT RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                   int32_t* pnRsvd) override;
    HRESULT Initialize() override;
    HRESULT Advise(IProtocolEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Fires ProtocolEventService to every connected sink.
    void fire(int32_t nID, uint32_t dwIP);

private:
    ConnectionPoint<IProtocolEvents> m_sinks;
};

}  // namespace pellux
