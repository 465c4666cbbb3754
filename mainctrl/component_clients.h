#pragma once

// Typed calls on the three components' numbered request entries, for the main control's own
// use. Each client asks its source for the component on every call: Shutdown clears the
// pointer during any nested loop an earlier request ran, and a client then behaves as if the
// component had nothing to give (sends do nothing, pops find nothing).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/interfaces.h"
#include "common/records.h"
#include "common/requests.h"

namespace pellux {

class ProtocolClient {
public:
    using Source = std::function<IProtocolHandler*()>;
    static constexpr size_t kLocationBytes = 104;
    static constexpr size_t kFirmwareBytes = 20;
    static constexpr size_t kApplicationNameBytes = 31;

    explicit ProtocolClient(Source source) : m_source(std::move(source)) {}

    bool present() const { return m_source() != nullptr; }

    // The protocol writes the PC's own address into the record it sends.
    void sendDiscovery(DiscoveryRecord& request);
    void sendSubscribe(uint32_t address, RegistrationRecord& request);
    void sendUnsubscribe(uint32_t address, RegistrationRecord& registration);
    void sendGetTimeout(uint32_t address);
    void sendFindDevice(uint32_t address);
    void sendGetStatus(uint32_t address);
    void sendClientPref(uint32_t address, ClientPrefBlock block);
    void connectScanner(uint32_t address);
    void closeSession(uint32_t address);
    void closeConnection(uint32_t address);
    void shutdownNetwork();
    void reopenSockets();

    // Queued answers; nothing when none is queued for that scanner.
    std::optional<DiscoveryRecord> popDiscovery();
    std::optional<std::array<uint8_t, 8>> popDeviceId();
    std::optional<int32_t> popSubscribeResult(uint32_t address);
    std::optional<uint32_t> popTimeout(uint32_t address);
    std::optional<DeviceStatusRecord> popStatus(uint32_t address);
    std::optional<DocumentStartRecord> popDocumentStart(uint32_t address);
    std::optional<PageRecord> popPage(uint32_t address);
    // Scan data is 80 KB: it goes into the caller's block. Returns how many blocks are still
    // queued after this one.
    std::optional<int32_t> popScanData(uint32_t address, ScanDataRecord& block);
    // Fixed-size fields, zero-filled when nothing was queued.
    std::array<uint8_t, kLocationBytes> popLocation(uint32_t address);
    std::array<uint8_t, kFirmwareBytes> popFirmwareVersion(uint32_t address);
    std::array<char, kApplicationNameBytes> popApplicationName(uint32_t address);

private:
    bool call(ProtocolRequest request, uint32_t address, void* data = nullptr,
              int32_t* count = nullptr);
    template <class T>
    std::optional<T> pop(ProtocolRequest request, uint32_t address);

    Source m_source;
};

class EntityClient {
public:
    using Source = std::function<IEntityHandler*()>;

    explicit EntityClient(Source source) : m_source(std::move(source)) {}

    bool present() const { return m_source() != nullptr; }

    // 0 when the entity is gone.
    int32_t deviceCount();
    DeviceRecord device(int32_t index);
    std::optional<DeviceRecord> findByAddress(uint32_t address);
    std::optional<DeviceRecord> findByUid(const std::array<uint8_t, 8>& uid);
    void setDeviceState(uint32_t address, int32_t state);
    // Preference lookups fill the caller's record (it is large); an unknown address leaves
    // its settings zero and its index -1.
    void preference(int32_t index, PreferenceRecord& out);
    void preferenceByAddress(uint32_t address, PreferenceRecord& out);
    void preferenceForDestination(uint32_t address, PreferenceRecord& inOut);
    // The index the new device got.
    int32_t addDevice(DeviceRecord& device);
    void updateDevice(DeviceRecord& device);
    void updatePreference(PreferenceRecord& preferences);
    void removeDevice(DeviceRecord& device);

    void startJob(uint32_t address, DocumentStartRecord& start);
    void startPage(uint32_t address, PageRecord& page);
    // The device index the block was saved for (negative when none); nothing when the
    // entity is gone.
    std::optional<int32_t> saveScanData(uint32_t address, ScanDataRecord& block);
    void endPage(uint32_t address, PageRecord& page);
    // The device index of the finished job, -1 when none.
    int32_t endJob(uint32_t address);
    // The outcome of the job just ended, given once: false when there is none (or no entity).
    bool popJobOutcome(uint32_t address, JobOutcomeRecord& out);

private:
    bool call(EntityRequest request, int32_t* value, void* data = nullptr);

    Source m_source;
};

class UIClient {
public:
    using Source = std::function<IClientUIHandler*()>;

    explicit UIClient(Source source) : m_source(std::move(source)) {}

    bool present() const { return m_source() != nullptr; }

    void appendDevice(DeviceRecord& device);
    void appendPreference(PreferenceRecord& preferences);
    void replaceDeviceEntry(DeviceRecord& device);
    void replacePreferenceEntry(PreferenceRecord& preferences);
    void dropDeviceEntry(DeviceRecord& device);
    void setDeviceStatus(uint32_t address, int32_t state);
    void setProgress(int32_t index, int32_t percent);

    DiscoveryRecord discoveryRequest();
    void addDiscoveredDevice(DiscoveryRecord& reply);
    void discoveryFinished();
    // The wizard's pending registration; nothing when it has none ready.
    std::optional<RegistrationRecord> registrationRequest();
    void registrationResult(int32_t result);

    // The records the user changed, one per call; false when none is left.
    bool popAddedDevice(DeviceRecord& out);
    bool popRemovedDevice(DeviceRecord& out);
    bool popChangedDevice(DeviceRecord& out);
    bool popChangedPreference(PreferenceRecord& out);

private:
    bool call(UIRequest request, int32_t* value, void* data = nullptr);
    bool pop(UIRequest request, void* out);

    Source m_source;
};

// What the tray shows; the tray component turns each state into its icon and tip.
using TrayNotifier = std::function<void(TrayState)>;

}  // namespace pellux
