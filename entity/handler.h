#pragma once

#include "common/connection_point.h"
#include "common/interfaces.h"

namespace pellux {

// The entity component object: the request entry and the event connection point.
class EntityHandler : public IEntityHandler {
public:
    HRESULT RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override;
    HRESULT Advise(IEntityEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Fires EntityEventService to every connected sink.
    void fire(int32_t nID, uint32_t dwIP);

private:
    ConnectionPoint<IEntityEvents> m_sinks;
};

}  // namespace pellux
