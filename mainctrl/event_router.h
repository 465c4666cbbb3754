#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "common/records.h"
#include "mainctrl/component_clients.h"

namespace platform {
class MessageWindow;
class TimerService;
}  // namespace platform

namespace pellux {

class CScheduler;
enum class TimerBase : uint32_t;

// Turns each protocol and user-interface event into its series of component requests.
class EventRouter {
public:
    // The scheduler and the window come and go with start-up and shutdown: asked for each time.
    using SchedulerSource = std::function<CScheduler*()>;
    using WindowSource = std::function<platform::MessageWindow*()>;
    using Random = std::function<uint32_t()>;

    EventRouter(ProtocolClient& protocol, EntityClient& entity, UIClient& ui,
                SchedulerSource scheduler, WindowSource window, platform::TimerService& clock,
                Random random, TrayNotifier tray);

    // Protocol events 1 to 17 and 19 to 25 have handlers; 18 and other IDs are ignored.
    void onProtocolEvent(int32_t id, uint32_t address);
    // User-interface events 1 to 9.
    void onUIEvent(int32_t id, uint32_t address);
    void onDeviceState(uint32_t address, int32_t state);
    void onSchedulerTimeout(uint32_t message, uintptr_t wParam);
    // The notifications of ended jobs and the boxes of failed ones, each once; posted so that
    // the scanner has its answer to the document's end before any of it is built, and its
    // session is ended before a box's loop runs.
    void showJobOutcomes();

private:
    bool componentsReady() const;
    // The stored device whose unique ID the protocol reports last; false when there is none.
    bool deviceById(DeviceRecord& out);
    void setState(uint32_t address, DeviceState state);
    void traceStateChange(uint32_t address, int32_t state);
    void selfSend(int32_t event, uint32_t address);
    // Page end and document end sent to ourselves, so that the open files are written.
    // False when the components went away meanwhile: the caller then does nothing further.
    bool finishOpenDocument(uint32_t address);
    // A device that was in a scan session: its files are finished, its scanning guard (when
    // an index is given) stopped and its scan connection closed.
    // False when the components went away meanwhile.
    bool endScanIfOpen(int32_t state, uint32_t address, int guardIndex = -1);
    void updateDevice(DeviceRecord& device);
    void moveDevice(DeviceRecord& device, uint32_t address);
    void startTimer(TimerBase base, int index, uint32_t periodMs = 0);
    void stopTimer(TimerBase base, int index);
    void fireTrayForCount();

    void discoveryReply(uint32_t address);
    void subscribeReply(uint32_t address);
    void showIdInUse(uint32_t address);
    void timeout(uint32_t address);
    void status(uint32_t address);
    void deviceFound(uint32_t address);
    void addressAnnounced(uint32_t address);
    void scannerRestarted(uint32_t address);
    void connectionRequested(uint32_t address);
    void location(uint32_t address);
    void firmwareVersion(uint32_t address);
    void preferencesRequested(uint32_t address, bool withDestination);
    void sessionOpened(uint32_t address);
    void documentStart(uint32_t address);
    void pageStart(uint32_t address);
    void drainScanData(uint32_t address);
    void pageEnd(uint32_t address);
    void documentEnd(uint32_t address);
    // Takes how the job that just ended came out, to tell the user once the event is handled:
    // a notification, and a message box when its file could not be written.
    void reportJobOutcome(uint32_t address, bool cancelled);
    void sessionEnd(uint32_t address);
    void connectionLost(uint32_t address);

    void devicesAdded();
    void devicesRemoved();
    void devicesChanged();
    void preferencesChanged();
    void refresh();

    ProtocolClient& m_protocol;
    EntityClient& m_entity;
    UIClient& m_ui;
    SchedulerSource m_scheduler;
    WindowSource m_window;
    platform::TimerService& m_clock;
    Random m_random;
    TrayNotifier m_tray;
    // Set while an open document is ended because the scan was cancelled or dropped.
    bool m_endingEarly = false;
    struct EndedJob {
        JobOutcomeRecord outcome;
        bool cancelled;
    };
    std::deque<EndedJob> m_endedJobs;
    // The buffer scan-data blocks are popped into, kept between events.
    std::unique_ptr<ScanDataRecord> m_scanBlock;
};

}  // namespace pellux
