/*
 * Keeps the main control alive for the program's run. `start` creates it through the loader,
 * initialises it and advises this object as its event sink. `stop` asks for the shutdown request
 * (ID 7) and then unadvises. Incoming events only record the latest tray state. The destructor
 * calls `stop` before deleting the created object.
 */
#include "tray_app.h"

#include "platform/loader.h"
#include "platform/log.h"

namespace pellux {

TrayApp::~TrayApp() {
    stop();
    delete m_object;
}

bool TrayApp::start() {
    platform::CreateResult created = platform::createComponent(kMainCtrlLibrary);
    m_object = created.component;
    // A missing object or one without the handler interface leaves this null, and the loader's
    // error text is logged.
    m_mainCtrl = dynamic_cast<IMainCtrlHandler*>(m_object);
    if (!m_mainCtrl) {
        platform::debugf(platform::LogCategory::Tray, "cannot create the main control: %s",
                         created.error.c_str());
        return false;
    }
    // Only an exact `S_OK` counts, so `S_FALSE` also ends the start.
    if (m_mainCtrl->Initialize() != S_OK)
        return false;
    return succeeded(m_mainCtrl->Advise(this, &m_cookie));
}

void TrayApp::stop() {
    if (!m_mainCtrl)
        return;
    m_mainCtrl->RequestMainCtrlService(7, nullptr, 0);
    if (m_cookie)
        m_mainCtrl->Unadvise(m_cookie);
    m_cookie = 0;
    m_mainCtrl = nullptr;
}

HRESULT TrayApp::CtrlEventService(int32_t nID) {
    m_trayState = nID;
    return S_OK;
}

}  // namespace pellux
