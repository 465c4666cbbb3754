/*
 * Builds the main control in two steps. The constructor creates the hidden message window, whose
 * handler is handleMessage, and the session monitor bound to that window. Initialize then creates
 * the protocol, entity and UI components, subscribes a sink to each, copies the stored preferences
 * and devices into the UI and starts the scheduler. Component events reach the window through the
 * sinks as sent messages, so the router, the scheduler and the session monitor all run inside
 * handleMessage. protocol(), entity() and ui() turn null once a component's down flag is set, and
 * releaseComponents, reached through WM_DESTROY, deletes the objects and sets every flag.
 */
#include "manager.h"

#include <cstdlib>
#include <vector>

#include "common/requests.h"
#include "common/result.h"
#include "mainctrl/events.h"
#include "mainctrl/messages.h"
#include "platform/loader.h"
#include "platform/log.h"
#include "platform/timer_service.h"

namespace pellux {

namespace {
// Posted to ourselves when the last scan session ends, so that a held-back suspend is asked
// again after the handler that ended the scan has finished.
constexpr uint32_t kMsgScanningEnded = 0x510;
}  // namespace

using platform::debugf;
using platform::LogCategory;

// Each sink turns its component's event into a message to the hidden window and returns only
// when the handler has finished.
class CMainCtrlManager::ProtocolSink : public IProtocolEvents {
public:
    // Holds a reference, so the manager, which owns the sink through m_protocolSink, must outlive
    // the subscription.
    explicit ProtocolSink(CMainCtrlManager& m) : m_manager(m) {}
    virtual ~ProtocolSink() = default;
    // Reports S_OK even when the window is gone and the event is dropped; nID travels as wParam
    // and dwIP as lParam, and handleMessage casts them back before calling the router.
    HRESULT ProtocolEventService(int32_t nID, uint32_t dwIP) override {
        if (m_manager.windowExists())
            m_manager.m_window->send(kMsgProtocolEvent, uintptr_t(nID), intptr_t(dwIP));
        return S_OK;
    }

private:
    CMainCtrlManager& m_manager;
};

class CMainCtrlManager::EntitySink : public IEntityEvents {
public:
    explicit EntitySink(CMainCtrlManager& m) : m_manager(m) {}
    virtual ~EntitySink() = default;
    // Entity events arrive as kMsgEntityEvent, which handleMessage answers with 0 and does nothing
    // else with.
    HRESULT EntityEventService(int32_t nID, uint32_t dwIP) override {
        if (m_manager.windowExists())
            m_manager.m_window->send(kMsgEntityEvent, uintptr_t(nID), intptr_t(dwIP));
        return S_OK;
    }

private:
    CMainCtrlManager& m_manager;
};

class CMainCtrlManager::UISink : public IClientUIEvents {
public:
    explicit UISink(CMainCtrlManager& m) : m_manager(m) {}
    virtual ~UISink() = default;
    // UI events end in EventRouter::onUIEvent through kMsgUIEvent.
    HRESULT UIEventService(int32_t nID, uint32_t dwIP) override {
        if (m_manager.windowExists())
            m_manager.m_window->send(kMsgUIEvent, uintptr_t(nID), intptr_t(dwIP));
        return S_OK;
    }

private:
    CMainCtrlManager& m_manager;
};

// The router gets lambdas instead of pointers because the scheduler only exists between a
// successful Initialize and shutdown, so each call reads the current pointer, which is null
// outside that span.
CMainCtrlManager::CMainCtrlManager()
    : m_router(
          m_protocolClient, m_entityClient, m_uiClient, [this] { return scheduler(); },
          [this] { return m_window.get(); }, platform::timerService(), [this] { return random(); },
          [this](TrayState state) { fireTrayState(state); }) {
    // m_window is declared before m_router but filled only here, so the router's window lambda
    // would yield null if it were called during the router's construction.
    m_window = std::make_unique<platform::MessageWindow>(
        kMainCtrlWindowTitle, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return handleMessage(message, wParam, lParam);
        });
    // The window's creation registers for session and power notifications.
    m_sessionMonitor = std::make_unique<SessionMonitor>(*m_window);
}

CMainCtrlManager::~CMainCtrlManager() {
    // Module end: closing the window releases the component pointers.
    if (m_window)
        m_window->destroy();
    // Destroying the window has already run releaseComponents through WM_DESTROY; this call then
    // meets null pointers, and delete on null does nothing.
    releaseComponents();
}

namespace {

// Creates a component and asks it for the wanted interface; logs the system text on failure.
template <typename Interface>
Interface* createInterface(const char* library, IComponent*& object) {
    // The object is stored before any check, so a component that fails or lacks the interface is
    // still kept in the caller's m_...Object and deleted by releaseComponents.
    platform::CreateResult created = platform::createComponent(library);
    object = created.component;
    // E_NOINTERFACE does not end the call here; the dynamic_cast below decides, and on a null
    // component it also yields null and logs E_NOINTERFACE.
    if (failed(created.result) && created.result != E_NOINTERFACE) {
        debugf(LogCategory::MainCtrl, "%s (%s)", resultText(created.result), created.error.c_str());
        return nullptr;
    }
    Interface* iface = dynamic_cast<Interface*>(created.component);
    if (iface == nullptr)
        debugf(LogCategory::MainCtrl, "%s", resultText(E_NOINTERFACE));
    return iface;
}

}  // namespace

// Runs create, Initialize and Advise in that order; m_protocol stays set whenever creation
// succeeded, even if a later step fails, which Initialize uses to tell a started component from
// one never created. startEntity and startUI follow the same pattern.
bool CMainCtrlManager::startProtocol() {
    m_protocol = createInterface<IProtocolHandler>(kProtocolLibrary, m_protocolObject);
    if (!m_protocol)
        return false;
    HRESULT hr = m_protocol->Initialize();
    if (failed(hr)) {
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
        return false;
    }
    // The sink is created before Advise and lives as long as the manager; the cookie Advise writes
    // is what shutdownProtocol later hands to Unadvise.
    m_protocolSink = std::make_unique<ProtocolSink>(*this);
    if (failed(m_protocol->Advise(m_protocolSink.get(), &m_protocolCookie))) {
        debugf(LogCategory::MainCtrl, "Cannot recieve events");
        return false;
    }
    return true;
}

bool CMainCtrlManager::startEntity() {
    m_entity = createInterface<IEntityHandler>(kEntityLibrary, m_entityObject);
    if (!m_entity)
        return false;
    HRESULT hr = m_entity->Initialize();
    if (failed(hr)) {
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
        return false;
    }
    m_entitySink = std::make_unique<EntitySink>(*this);
    if (failed(m_entity->Advise(m_entitySink.get(), &m_entityCookie))) {
        debugf(LogCategory::MainCtrl, "Cannot recieve events");
        return false;
    }
    return true;
}

bool CMainCtrlManager::startUI() {
    m_ui = createInterface<IClientUIHandler>(kClientUILibrary, m_uiObject);
    if (!m_ui)
        return false;
    HRESULT hr = m_ui->Initialize();
    if (failed(hr)) {
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
        return false;
    }
    m_uiSink = std::make_unique<UISink>(*this);
    if (failed(m_ui->Advise(m_uiSink.get(), &m_uiCookie))) {
        debugf(LogCategory::MainCtrl, "Cannot recieve events");
        return false;
    }
    return true;
}

// Returns at once if the component was never created or is already down; the flag is set first, so
// protocol() returns null to any handler reached while these calls run.
void CMainCtrlManager::shutdownProtocol() {
    if (!m_protocol || m_protocolDown)
        return;
    m_protocolDown = true;
    m_protocol->RequestProtocolService(id(ProtocolRequest::ShutdownNetwork), 0, 0, nullptr);
    // A zero cookie means Advise never succeeded, so there is nothing to unsubscribe.
    if (m_protocolCookie)
        m_protocol->Unadvise(m_protocolCookie);
    m_protocolCookie = 0;
}

void CMainCtrlManager::shutdownEntity() {
    if (!m_entity || m_entityDown)
        return;
    m_entityDown = true;
    m_entity->RequestEntityService(id(EntityRequest::Shutdown), nullptr, 0);
    if (m_entityCookie)
        m_entity->Unadvise(m_entityCookie);
    m_entityCookie = 0;
}

void CMainCtrlManager::shutdownUI() {
    if (!m_ui || m_uiDown)
        return;
    m_uiDown = true;
    m_ui->RequestUIService(id(UIRequest::ClearAll), nullptr, 0);
    if (m_uiCookie)
        m_ui->Unadvise(m_uiCookie);
    m_uiCookie = 0;
}

HRESULT CMainCtrlManager::Initialize(FireTrayState fire) {
    if (!windowExists())
        return S_FALSE;
    m_fire = std::move(fire);

    // Components start in the order protocol, entity, UI, and a failure shuts down only those
    // already started; for example, a failed startUI sends shutdown requests to protocol and
    // entity.
    bool ok = startProtocol();
    if (ok && !startEntity()) {
        shutdownProtocol();
        ok = false;
    } else if (ok && !startUI()) {
        shutdownProtocol();
        shutdownEntity();
        ok = false;
    }
    if (!ok) {
        // A component that never started is not asked to shut down later.
        if (!m_protocol)
            m_protocolDown = true;
        if (!m_entity)
            m_entityDown = true;
        if (!m_ui)
            m_uiDown = true;
        // Sent, not posted: the WM_CLOSE handler destroys the window, and WM_DESTROY resets the
        // scheduler and session monitor and releases all components before S_FALSE is returned.
        m_window->send(platform::WM_CLOSE, 0, 0);
        return S_FALSE;
    }

    loadIntoUI();
    m_scheduler =
        std::make_unique<CScheduler>(*m_window, m_protocolClient, m_entityClient, m_uiClient,
                                     platform::timerService(), [this] { return random(); });
    // The callback runs inside CScheduler::stop for the last scan guard; posting defers
    // scanningEnded until that call chain has unwound.
    m_scheduler->setScanGuardsIdleHandler([this] { m_window->post(kMsgScanningEnded, 0, 0); });
    m_scheduler->rebuild();
    m_protocol->RequestProtocolService(id(ProtocolRequest::SendFindDevice), 0, 0, nullptr);
    // Seeds std::rand, which random() uses unless a test function is installed.
    std::srand(unsigned(platform::wallClockSeconds()));
    m_running = true;
    return S_OK;
}

void CMainCtrlManager::loadIntoUI() {
    // count starts at 0, so if the entity leaves it untouched, the loop copies nothing.
    int32_t count = 0;
    HRESULT hr = m_entity->RequestEntityService(id(EntityRequest::GetPreferenceCount), &count, 0);
    if (failed(hr))
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    hr = m_ui->RequestUIService(id(UIRequest::ClearPreferenceList), nullptr, 0);
    if (failed(hr))
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    // Failures are only logged and the loop goes on, so a record the entity did not fill is still
    // appended with whatever it holds.
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<PreferenceRecord>();
        // The index is passed by pointer, so a copy is handed over and the loop counter stays out
        // of the component's reach.
        int32_t index = i;
        hr = m_entity->RequestEntityService(id(EntityRequest::GetPreference), &index,
                                            uintptr_t(record.get()));
        if (failed(hr))
            debugf(LogCategory::MainCtrl, "%s", resultText(hr));
        hr = m_ui->RequestUIService(id(UIRequest::AppendPreference), nullptr,
                                    uintptr_t(record.get()));
        if (failed(hr))
            debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    }

    // Reset so the device pass does not inherit the preference count.
    count = 0;
    hr = m_entity->RequestEntityService(id(EntityRequest::GetDeviceCount), &count, 0);
    if (failed(hr))
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    hr = m_ui->RequestUIService(id(UIRequest::ClearDeviceList), nullptr, 0);
    if (failed(hr))
        debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    for (int32_t i = 0; i < count; ++i) {
        DeviceRecord record{};
        int32_t index = i;
        hr = m_entity->RequestEntityService(id(EntityRequest::GetDevice), &index,
                                            uintptr_t(&record));
        if (failed(hr))
            debugf(LogCategory::MainCtrl, "%s", resultText(hr));
        hr = m_ui->RequestUIService(id(UIRequest::AppendDevice), nullptr, uintptr_t(&record));
        if (failed(hr))
            debugf(LogCategory::MainCtrl, "%s", resultText(hr));
    }
}

// Ignored once the window is gone; UI and entity requests are dropped silently after that
// component is down, because ui() and entity() then return null.
void CMainCtrlManager::RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    if (!windowExists())
        return;
    switch (MainCtrlRequest(nID)) {
        case MainCtrlRequest::ShowDeviceWindow:
            if (ui())
                ui()->RequestUIService(id(UIRequest::ShowMainWindow), nullptr, 0);
            break;
        case MainCtrlRequest::HideDeviceWindow:
            if (ui())
                ui()->RequestUIService(id(UIRequest::HideMainWindow), nullptr, 0);
            break;
        case MainCtrlRequest::ShowAbout:
            if (ui())
                ui()->RequestUIService(id(UIRequest::ShowAbout), nullptr, 0);
            break;
        case MainCtrlRequest::AddDevice:
            if (ui())
                ui()->RequestUIService(id(UIRequest::ShowAddDevice), nullptr, 0);
            break;
        case MainCtrlRequest::AddDeviceAtAddress:
            if (ui())
                ui()->RequestUIService(id(UIRequest::AddDeviceAtAddress), pnRsvd, dwpData);
            break;
        case MainCtrlRequest::GetDeviceCount:
            if (entity()) {
                int32_t count = 0;
                entity()->RequestEntityService(id(EntityRequest::GetDeviceCount), &count, 0);
                // With a null pnRsvd the count is read and discarded.
                if (pnRsvd)
                    *pnRsvd = count;
            }
            break;
        case MainCtrlRequest::Shutdown:
            shutdown();
            break;
        default:
            break;
    }
}

// stopAll runs while protocol() still returns the component, so its unsubscribe requests can reach
// it; the components are shut down afterwards in the order UI, protocol, entity, and only deleted
// later by releaseComponents.
void CMainCtrlManager::shutdown() {
    m_running = false;
    if (m_scheduler) {
        m_scheduler->stopAll();
        m_scheduler.reset();
    }
    shutdownUI();
    shutdownProtocol();
    shutdownEntity();
}

// Uses the test function when one is set, otherwise std::rand as seeded in Initialize.
uint32_t CMainCtrlManager::random() {
    return m_random ? m_random() : uint32_t(std::rand());
}

// Without a callback from Initialize the state is dropped.
void CMainCtrlManager::fireTrayState(TrayState state) {
    if (m_fire)
        m_fire(int32_t(state));
}

// Most messages answer 0; the session and power queries return the scheduler's answer, and without
// a scheduler they return kTrue, which lets the session end or the system suspend.
intptr_t CMainCtrlManager::handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case platform::WM_CLOSE:
            m_window->destroy();
            return 0;
        case platform::WM_DESTROY:
            // The scheduler and the session monitor are reset before the components are deleted.
            m_scheduler.reset();
            m_sessionMonitor.reset();
            releaseComponents();
            return 0;
        case kMsgScanningEnded:
            if (m_sessionMonitor)
                m_sessionMonitor->scanningEnded();
            return 0;
        case platform::WM_TIMER:
            // wParam is the timer identifier, which CScheduler::tick decodes into a timer kind and
            // device index.
            if (m_scheduler)
                m_scheduler->tick(wParam);
            return 0;
        case platform::WM_WTSSESSION_CHANGE:
            return m_scheduler ? m_scheduler->sessionChange(uint32_t(wParam)) : 0;
        case platform::WM_QUERYENDSESSION:
            return m_scheduler ? m_scheduler->queryEndSession() : kTrue;
        case platform::WM_POWERBROADCAST:
            return m_scheduler ? m_scheduler->powerBroadcast(uint32_t(wParam)) : kTrue;
        case kMsgEntityEvent:
            return 0;
        case kMsgProtocolEvent:
            m_router.onProtocolEvent(int32_t(wParam), uint32_t(lParam));
            return 0;
        case kMsgUIEvent:
            m_router.onUIEvent(int32_t(wParam), uint32_t(lParam));
            return 0;
        case kMsgDeviceState:
            m_router.onDeviceState(uint32_t(wParam), int32_t(lParam));
            return 0;
        case kMsgJobOutcomes:
            m_router.showJobOutcomes();
            return 0;
        // The three scheduler timeouts carry the device address in wParam, as sent by
        // tickFindDevice, tickRegistration and tickStatus; the router tells them apart by message.
        case kMsgFindDeviceTimeout:
        case kMsgRegistrationTimeout:
        case kMsgStatusTimeout:
            m_router.onSchedulerTimeout(message, wParam);
            return 0;
        default:
            return 0;
    }
}

void CMainCtrlManager::releaseComponents() {
    // Released in the order ui, protocol, entity; shut-down components stay valid until here.
    delete m_uiObject;
    m_uiObject = nullptr;
    m_ui = nullptr;
    delete m_protocolObject;
    m_protocolObject = nullptr;
    m_protocol = nullptr;
    delete m_entityObject;
    m_entityObject = nullptr;
    m_entity = nullptr;
    // With every flag set, protocol(), entity() and ui() return null from now on, and any later
    // shutdownX returns at once.
    m_uiDown = m_protocolDown = m_entityDown = true;
}

}  // namespace pellux
