#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/interfaces.h"
#include "common/records.h"
#include "mainctrl/component_clients.h"
#include "mainctrl/event_router.h"
#include "mainctrl/scheduler.h"
#include "mainctrl/session_monitor.h"
#include "platform/message_window.h"

namespace pellux {

// The hub: creates and wires the three components, dispatches their events to the router and
// shuts everything down in order. Owns the hidden window PXCCT_MainControl_Manager.
class CMainCtrlManager {
public:
    using FireTrayState = std::function<void(int32_t)>;

    CMainCtrlManager();
    ~CMainCtrlManager();
    CMainCtrlManager(const CMainCtrlManager&) = delete;
    CMainCtrlManager& operator=(const CMainCtrlManager&) = delete;

    // S_OK when every component started; S_FALSE otherwise (the window is then closed).
    HRESULT Initialize(FireTrayState fire);
    void RequestMainCtrlService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData);

    bool windowExists() const { return m_window && m_window->exists(); }
    platform::MessageWindow* window() { return m_window.get(); }

    // Component pointers for the handlers; null when that component is gone.
    IProtocolHandler* protocol() const { return m_protocolDown ? nullptr : m_protocol; }
    IEntityHandler* entity() const { return m_entityDown ? nullptr : m_entity; }
    IClientUIHandler* ui() const { return m_uiDown ? nullptr : m_ui; }

    void fireTrayState(TrayState state);

    bool running() const { return m_running; }

    // Null before a successful start-up and after shutdown.
    CScheduler* scheduler() { return m_scheduler.get(); }
    SessionMonitor* sessionMonitor() { return m_sessionMonitor.get(); }

    // The pseudo-random source of the renewal jitter and the restart delay; tests replace it.
    uint32_t random();
    void setRandomForTesting(std::function<uint32_t()> random) { m_random = std::move(random); }

private:
    class ProtocolSink;
    class EntitySink;
    class UISink;

    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool startProtocol();
    bool startEntity();
    bool startUI();
    void shutdownProtocol();
    void shutdownEntity();
    void shutdownUI();
    void loadIntoUI();
    void shutdown();
    void releaseComponents();

    FireTrayState m_fire;
    std::function<uint32_t()> m_random;
    std::unique_ptr<platform::MessageWindow> m_window;
    std::unique_ptr<CScheduler> m_scheduler;
    std::unique_ptr<SessionMonitor> m_sessionMonitor;
    // Typed calls on the components, null-safe through protocol(), entity() and ui().
    ProtocolClient m_protocolClient{[this] { return protocol(); }};
    EntityClient m_entityClient{[this] { return entity(); }};
    UIClient m_uiClient{[this] { return ui(); }};
    EventRouter m_router;

    IEntityHandler* m_entity = nullptr;
    IProtocolHandler* m_protocol = nullptr;
    IClientUIHandler* m_ui = nullptr;
    IComponent* m_entityObject = nullptr;
    IComponent* m_protocolObject = nullptr;
    IComponent* m_uiObject = nullptr;
    uint32_t m_entityCookie = 0;
    uint32_t m_protocolCookie = 0;
    uint32_t m_uiCookie = 0;
    std::unique_ptr<ProtocolSink> m_protocolSink;
    std::unique_ptr<EntitySink> m_entitySink;
    std::unique_ptr<UISink> m_uiSink;
    // Each component receives its shutdown request at most once.
    bool m_protocolDown = false;
    bool m_entityDown = false;
    bool m_uiDown = false;
    bool m_running = false;
};

}  // namespace pellux
