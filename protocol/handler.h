#pragma once

#include <memory>

#include "common/connection_point.h"
#include "common/interfaces.h"

namespace pellux {

class CProtocolManager;

// The protocol component object: the request entry and the event connection point. All work
// is done by its CProtocolManager.
class ProtocolHandler : public IProtocolHandler {
public:
    ProtocolHandler();
    ~ProtocolHandler() override;

    HRESULT RequestProtocolService(int32_t nID, uint32_t dwIP, uintptr_t dwpData,
                                   int32_t* pnRsvd) override;
    HRESULT Initialize() override;
    HRESULT Advise(IProtocolEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Fires ProtocolEventService to every connected sink.
    void fire(int32_t nID, uint32_t dwIP);

    CProtocolManager* manager() const { return m_manager.get(); }

private:
    ConnectionPoint<IProtocolEvents> m_sinks;
    std::unique_ptr<CProtocolManager> m_manager;
};

}  // namespace pellux
