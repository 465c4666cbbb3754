#pragma once

#include "common/connection_point.h"
#include "common/interfaces.h"
#include "entity/manager.h"

namespace pellux {

// The entity component object: forwards every request to its manager and keeps the event
// connection point, which the main control subscribes to although nothing is ever fired.
class EntityHandler : public IEntityHandler {
public:
    HRESULT RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override;
    HRESULT Advise(IEntityEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    CEntityManager& manager() { return m_manager; }

private:
    ConnectionPoint<IEntityEvents> m_sinks;
    CEntityManager m_manager;
};

}  // namespace pellux
