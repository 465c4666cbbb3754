/*
 * Implements the component. It owns the UI document and, under a widget application, the device
 * window set as the document's host. Control requests reach the document only after Initialize,
 * and events go to every advised sink. On destruction the host link is cut before the window is
 * closed for real.
 */
#include "handler.h"

#include <QApplication>

#include "platform/log.h"
#include "ui/device_window.h"

namespace pellux {

ClientUIHandler::ClientUIHandler() : m_document(std::make_unique<CPXClientUIDoc>()) {
    // Windows need a widget application; a host without one still gets a working document.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        m_frame = std::make_unique<CUIMainFrame>(*m_document);
        m_document->setHost(m_frame.get());
    } else {
        platform::debugf(platform::LogCategory::UI, "no widget application: no device window");
    }
}

ClientUIHandler::~ClientUIHandler() {
    // The frame is detached first so the document no longer reaches it while it closes.
    m_document->setHost(nullptr);
    if (m_frame)
        m_frame->sendCommand(UICommand::CloseFrame);
    m_frame.reset();
}

HRESULT ClientUIHandler::RequestUIService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    // Before Initialize, requests are dropped but still answered with S_OK.
    if (m_initialized)
        m_document->dispatch(nID, pnRsvd, dwpData);
    return S_OK;
}

HRESULT ClientUIHandler::Initialize() {
    m_document->setEventSink(this);
    m_initialized = true;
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
