#pragma once

#include <memory>

#include "common/connection_point.h"
#include "common/interfaces.h"
#include "ui/ui_state.h"

namespace pellux {

class CUIMainFrame;

// The user-interface component object: the request entry and the event connection point. It
// owns the document and, when the process has a widget application, the hidden main frame.
class ClientUIHandler : public IClientUIHandler, public UIEventFirer {
public:
    ClientUIHandler();
    ~ClientUIHandler() override;

    HRESULT RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) override;
    HRESULT Initialize() override;
    HRESULT Advise(IClientUIEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Fires UIEventService to every connected sink.
    void fire(int32_t nID, uint32_t dwIP);
    void fireUIEvent(int32_t nID, uint32_t dwIP) override { fire(nID, dwIP); }

    CPXClientUIDoc& document() { return *m_document; }
    CUIMainFrame* frame() const { return m_frame.get(); }

private:
    ConnectionPoint<IClientUIEvents> m_sinks;
    std::unique_ptr<CPXClientUIDoc> m_document;
    std::unique_ptr<CUIMainFrame> m_frame;
    bool m_initialized = false;
};

}  // namespace pellux
