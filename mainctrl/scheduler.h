#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/records.h"
#include "mainctrl/component_clients.h"

namespace platform {
class MessageWindow;
class TimerService;
}  // namespace platform

namespace pellux {

// Timer identifiers: per-device timers are base + device index, the global ones are fixed.
enum class TimerBase : uint32_t {
    FindDevice = 1,
    Registration = 33,
    Status = 65,
    ScanGuard = 97,
    Renewal = 129,
    Discovery = 161,
    RegistrationWait = 162,
    Resync = 164,
};

// Bits of an entry's timer flags and user flags.
namespace timer_flag {
constexpr uint32_t kFindDevice = 1;
constexpr uint32_t kRegistration = 2;
constexpr uint32_t kStatus = 4;
constexpr uint32_t kScanGuard = 8;
}  // namespace timer_flag
namespace user_flag {
constexpr uint32_t kReconnectRequested = 1;
constexpr uint32_t kIdMessageOpen = 2;
}  // namespace user_flag

constexpr uint32_t kFindDevicePeriodMs = 1800;
constexpr uint32_t kRegistrationPeriodMs = 5000;
constexpr uint32_t kStatusPeriodMs = 1600;
constexpr uint32_t kScanGuardDefaultMs = 120000;
constexpr uint32_t kRenewalDefaultMs = 60000;
constexpr uint32_t kDiscoveryWindowMs = 5000;
constexpr uint32_t kRegistrationWaitMs = 10000;
constexpr uint32_t kResyncPeriodMs = 600000;

// The registration record a device is subscribed and unsubscribed with.
RegistrationRecord registrationFromDevice(const DeviceRecord& device);

// Keeps every registered scanner alive from the PC's side with window timers on the main
// control's hidden window: polling until it answers, registration, status polling, renewal
// before the scanner's timeout, a guard over each scan session and the wizard's two waits.
class CScheduler {
public:
    using Random = std::function<uint32_t()>;

    CScheduler(platform::MessageWindow& window, ProtocolClient& protocol, EntityClient& entity,
               UIClient& ui, platform::TimerService& clock, Random random);

    // A period of 0 selects the default. Returns 1, or 0 for an unknown base or an index
    // without an entry.
    int start(TimerBase base, int index, uint32_t periodMs = 0);
    void stop(TimerBase base, int index);
    // What a WM_TIMER with this identifier does; also runs a scanning-guard expiry at once.
    void tick(uintptr_t identifier);
    bool running(TimerBase base, int index) const;
    bool anyScanGuardRunning() const;

    // User flags of an entry; indices without an entry are refused (0, or -1 when reading).
    int setUserFlag(int index, uint32_t flag);
    int clearUserFlag(int index, uint32_t flag);
    int32_t userFlags(int index) const;
    void setAddress(int index, uint32_t address);

    void rebuild();
    void stopPerDeviceTimers();
    void unsubscribeAll();
    void stopAll();

    // WM_WTSSESSION_CHANGE, WM_QUERYENDSESSION and WM_POWERBROADCAST; returns the message result.
    intptr_t sessionChange(uint32_t change);
    intptr_t queryEndSession();
    intptr_t powerBroadcast(uint32_t event);

    bool active() const { return m_active != 0; }
    size_t deviceCount() const { return m_entries.size(); }
    const RegistrationRecord* entry(int index) const;

    // Called whenever the last running scanning guard stops.
    void setScanGuardsIdleHandler(std::function<void()> handler) {
        m_guardsIdle = std::move(handler);
    }

private:
    enum Attempt { kFindAttempt = 0, kRegistrationAttempt = 1, kStatusAttempt = 2 };

    RegistrationRecord* at(int index);
    void setTimer(TimerBase base, int index, uint32_t periodMs);
    void killTimer(TimerBase base, int index);
    void stopPolling(TimerBase base, int index, uint32_t flag, Attempt attempt);
    void tickFindDevice(int index);
    void tickRegistration(int index);
    void tickStatus(int index);
    void expireScanGuard(int index);
    void sendRegistration(int index);
    void sendStatus(int index);
    void startDiscoveryWindow();
    void startRegistrationWait();
    void resynchronise();
    void sendToWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);
    uint32_t renewalPeriod(uint32_t givenMs);

    uint32_t m_active = 1;
    std::vector<RegistrationRecord> m_entries;
    uint32_t m_globalFlags = 0;
    platform::MessageWindow& m_window;
    ProtocolClient& m_protocol;
    EntityClient& m_entity;
    UIClient& m_ui;
    platform::TimerService& m_clock;
    Random m_random;
    std::function<void()> m_guardsIdle;
};

namespace global_flag {
constexpr uint32_t kDiscovery = 1;
constexpr uint32_t kRegistrationWait = 2;
}  // namespace global_flag

}  // namespace pellux
