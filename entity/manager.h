#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces.h"
#include "common/records.h"
#include "entity/destinations.h"
#include "entity/scanjob_result.h"
#include "entity/store.h"
#include "platform/message_window.h"

namespace pellux {

class ScanJob;

constexpr const char* kEntityWindowTitle = "PXCET_Entity_Manager";
// Posted to the hidden window when the store file was unreadable and has been moved aside.
constexpr uint32_t kMsgStoreUnreadable = platform::WM_USER + 0x20;

// The entity's logic: the device and preference lists with their file, the job table and
// the hidden window PXCET_Entity_Manager that receives the fallback-warning timer.
class CEntityManager {
public:
    CEntityManager();
    ~CEntityManager();
    CEntityManager(const CEntityManager&) = delete;
    CEntityManager& operator=(const CEntityManager&) = delete;

    // Keeps the component object, loads the file and refreshes every device's destinations.
    HRESULT Initialize(IEntityHandler* eventSink);
    void RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData);

    platform::MessageWindow* window() { return m_window.get(); }
    const ConfigStore& store() const { return m_store; }
    size_t jobSlotCount() const { return m_jobs.size(); }
    const std::string& settingsPath() const { return m_settingsPath; }

    // Tests supply their own settings file, system folder and locale.
    void setDestinationContextForTesting(const DestinationContext& context);

private:
    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    DestinationContext destinationContext();
    void save();
    void keepUnreadableStore(const std::string& path);
    void showStoreUnreadable();

    void getPreference(int32_t* pnRsvd, PreferenceRecord* out) const;
    void getDevice(int32_t* pnRsvd, DeviceRecord* out) const;
    void findDeviceByAddress(int32_t* pnRsvd, DeviceRecord* inOut) const;
    void findDeviceByUid(int32_t* pnRsvd, DeviceRecord* inOut) const;
    void getPreferenceByAddress(int32_t* pnRsvd, PreferenceRecord* out) const;
    void getPreferenceForDestination(int32_t* pnRsvd, PreferenceRecord* inOut) const;
    // Profile 0 of a copy of the stored preferences, as a scanner may receive it.
    void sendable(int index, PreferenceRecord& record) const;
    void addDevice(int32_t* pnRsvd, DeviceRecord* inOut);
    void updateDevice(const DeviceRecord* in);
    void updatePreference(const PreferenceRecord* in);
    void removeDevice(const DeviceRecord* in);
    void removePreference(const PreferenceRecord* in);
    void shutdown();

    // Scan steps. The scan-job unit fills these in; until then they keep the out-values and
    // the no-job reactions of a device without a job.
    void startJob(uint32_t address, const DocumentStartRecord* document);
    void startPage(uint32_t address, PageRecord* page);
    void saveScanData(uint32_t address, int32_t* pnRsvd, ScanDataRecord* data);
    void endPage(uint32_t address, PageRecord* page);
    void endJob(uint32_t address, int32_t* index);
    void popJobOutcome(int32_t* pnRsvd, JobOutcomeRecord* out);
    ScanJob* scanJobFor(int index);
    // The job of a known device; writes `missing` to the debug output when it has none.
    ScanJob* scanJobOrLog(int index, const char* missing);
    // Looks the page's device up (its index goes into the record) and returns its job.
    ScanJob* pageJob(uint32_t address, PageRecord* page, const char* missing);

    void showFallbackWarning(uint32_t address);

    ConfigStore m_store;
    // One slot per device: its scan in progress, if any.
    std::vector<std::unique_ptr<ScanJob>> m_jobs;
    // The outcome of each device's last finished job until the main control takes it, by
    // scanner address.
    std::map<uint32_t, JobResult> m_outcomes;
    std::string m_settingsPath;
    // Where the unreadable store went, until the user has been told.
    std::string m_keptStore;
    IEntityHandler* m_eventSink = nullptr;
    std::unique_ptr<DestinationContext> m_testContext;
    std::unique_ptr<platform::MessageWindow> m_window;
};

}  // namespace pellux
