#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "ui/dialog_interfaces.h"
#include "ui/ui_commands.h"

namespace pellux {

// Where the document's notifications go: the frame and its view. Null while no frame exists.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // The list view rebuilds its list.
    virtual void updateAllViews() = 0;
    // Sends a window command to the frame synchronously (it may run a modal dialog).
    virtual void sendCommand(UICommand command) = 0;
    virtual void showFrame() = 0;
    virtual void hideFrame() = 0;
};

// The component object, which fires UIEventService to the main control.
class UIEventFirer {
public:
    virtual ~UIEventFirer() = default;
    virtual void fireUIEvent(int32_t nID, uint32_t dwIP) = 0;
};

// The UI document: copies of every device and preference record, the four queues towards the
// main control, the progress slots and the dialogs that are open. It holds no widgets.
class CPXClientUIDoc {
public:
    CPXClientUIDoc();
    ~CPXClientUIDoc();
    CPXClientUIDoc(const CPXClientUIDoc&) = delete;
    CPXClientUIDoc& operator=(const CPXClientUIDoc&) = delete;

    void setHost(DocumentHost* host) { m_host = host; }
    // Set by Initialize; also loads the message title.
    void setEventSink(UIEventFirer* sink);
    bool hasEventSink() const { return m_sink != nullptr; }

    // The request entry (numbers of the request table); unknown numbers do nothing.
    void dispatch(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData);
    // Commands the frame routes to the document; false when the command is not the document's.
    bool onCommand(UICommand command);

    // Read access for the views and dialogs.
    const std::string& messageTitle() const { return m_messageTitle; }
    const std::vector<DeviceRecord>& devices() const { return m_devices; }
    int deviceCount() const { return int(m_devices.size()); }
    bool readDevice(int index, DeviceRecord& out) const;
    bool readPreference(int index, PreferenceRecord& out) const;
    // The progress slot of a device index; 0 outside 0..31.
    int32_t progress(int index) const;

    // Open-dialog registration. The wizard is refused while 32 devices are listed; the
    // property sheet is refused when the device index is not listed.
    bool registerWizard(IAddDeviceWizard* wizard);
    void unregisterWizard(IAddDeviceWizard* wizard);
    IAddDeviceWizard* openWizard() const { return m_wizard; }
    bool registerPropertySheet(IDevicePropSheet* sheet, int deviceIndex, int startMode);
    void unregisterPropertySheet(IDevicePropSheet* sheet);
    IDevicePropSheet* openPropertySheet() const { return m_sheet; }
    void registerAboutBox(IAboutBox* box);
    void unregisterAboutBox(IAboutBox* box);
    IAboutBox* openAboutBox() const { return m_about; }

    // The address request 25 left for the next wizard; reading it empties it.
    std::string takePendingAddress();

    // User changes: each queues a copy and fires its event.
    void queueAddedDevice(const DeviceRecord& record);
    void queueRemovedDevice(const DeviceRecord& record);
    // Fires DeviceRemoved when the removed queue is not empty.
    void fireDeviceRemovedIfQueued();
    void queueChangedDevice(const DeviceRecord& record);
    void queueChangedPreference(const PreferenceRecord& record);
    void fireEvent(UIEvent event, uint32_t dwIP = 0);

    size_t addedQueueSize() const { return m_added.size(); }
    size_t removedQueueSize() const { return m_removed.size(); }
    size_t changedDeviceQueueSize() const { return m_changedDevices.size(); }
    size_t changedPreferenceQueueSize() const { return m_changedPreferences.size(); }
    int preferenceCount() const { return int(m_preferences.size()); }

private:
    void updateAllViews();
    void sendCommand(UICommand command);
    void clearAll();

    void appendDevice(const DeviceRecord& record);
    void replacePreference(const PreferenceRecord& record);
    void replaceDevice(const DeviceRecord& record);
    void dropDevice(const DeviceRecord& record);
    void setDeviceStatus(uint32_t address, int32_t state);
    void setProgress(int32_t index, int32_t value);
    void addDiscoveredDevice(const DiscoveryRecord& reply);
    void startDiscovery();
    void applyPropertySheet();

    std::array<int32_t, kMaxDevices> m_progress{};
    std::deque<DeviceRecord> m_added;
    std::deque<DeviceRecord> m_changedDevices;
    std::deque<DeviceRecord> m_removed;
    // Preference records are 48 KB each, so lists of them hold heap copies.
    std::deque<std::unique_ptr<PreferenceRecord>> m_changedPreferences;
    std::vector<std::unique_ptr<PreferenceRecord>> m_preferences;
    std::vector<DeviceRecord> m_devices;

    UIEventFirer* m_sink = nullptr;
    DocumentHost* m_host = nullptr;
    IAboutBox* m_about = nullptr;
    IAddDeviceWizard* m_wizard = nullptr;
    IDevicePropSheet* m_sheet = nullptr;
    std::string m_pendingAddress;
    std::string m_messageTitle;
};

}  // namespace pellux
