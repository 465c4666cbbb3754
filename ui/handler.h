#pragma once

#include "common/connection_point.h"
#include "common/interfaces.h"

namespace pellux {

// The user-interface component object: the request entry and the event connection point.
class ClientUIHandler : public IClientUIHandler {
public:
    HRESULT RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override;
    HRESULT Advise(IClientUIEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Fires UIEventService to every connected sink.
    void fire(int32_t nID, uint32_t dwIP);

private:
    ConnectionPoint<IClientUIEvents> m_sinks;
};

}  // namespace pellux
