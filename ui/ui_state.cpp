/*
 * Keeps the UI document: copies of the device and preference lists sent by the main control, four
 * outgoing queues of user changes, per-device progress values and pointers to the open wizard,
 * property sheet and about box. Requests arrive through dispatch as a number, an int32 pointer
 * pnRsvd and a record address dwpData. Most of them update the lists and then ask the host to
 * refresh the views, or they forward to the open dialog. User actions go the other way: each
 * queues a copy and fires an event through the sink, and the main control drains each queue with
 * the Pop requests. The document keeps only raw pointers to the dialogs, so each dialog must
 * unregister before it is destroyed.
 */
#include "ui_state.h"

#include <cstring>

#include "common/requests.h"
#include "common/text.h"
#include "platform/log.h"

namespace pellux {

namespace {

constexpr const char* kDefaultMessageTitle = "Pellux";
// A dotted IPv4 text is at most 15 characters; anything longer is cut here, the wizard then
// refuses what is not an address.
constexpr size_t kMaxAddressText = 64;

template <typename Record>
Record* recordAt(uintptr_t dwpData) {
    return reinterpret_cast<Record*>(dwpData);
}

// Reads an int32 in-value behind a pointer; false when the caller passed none.
bool readIn(const int32_t* value, int32_t& out) {
    if (value == nullptr)
        return false;
    out = *value;
    return true;
}

// Takes the head of a queue into out and reports what is left (-1 when nothing was taken).
template <typename Queue, typename Record>
void popInto(Queue& queue, Record* out, int32_t* left, const Record& (*head)(Queue&)) {
    // The value -1 stays when the queue is empty or out is null; then out is not written and the
    // queue keeps its head. With three records queued, one call copies the oldest into out and
    // reports 2.
    int32_t remaining = -1;
    if (!queue.empty() && out != nullptr) {
        // Copies sizeof(Record) bytes, so out must point at a whole record.
        std::memcpy(out, &head(queue), sizeof(Record));
        queue.pop_front();
        remaining = int32_t(queue.size());
    }
    if (left != nullptr)
        *left = remaining;
}

const DeviceRecord& deviceHead(std::deque<DeviceRecord>& q) {
    return q.front();
}
// Preference queues hold heap copies, so the head is dereferenced to hand back the record itself.
const PreferenceRecord& preferenceHead(std::deque<std::unique_ptr<PreferenceRecord>>& q) {
    return *q.front();
}

}  // namespace

CPXClientUIDoc::CPXClientUIDoc() : m_messageTitle(kDefaultMessageTitle) {}

CPXClientUIDoc::~CPXClientUIDoc() = default;

void CPXClientUIDoc::setEventSink(UIEventFirer* sink) {
    m_sink = sink;
    // The title is read again from the UI text module each time a sink is set.
    m_messageTitle = text(TextModule::UI, "MainUIDoc", "MessageTitle", kDefaultMessageTitle);
}

void CPXClientUIDoc::dispatch(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    switch (nID) {
        case id(UIRequest::ClearPreferenceList):
            m_preferences.clear();
            break;
        case id(UIRequest::AppendPreference):
            if (auto* record = recordAt<PreferenceRecord>(dwpData))
                m_preferences.push_back(std::make_unique<PreferenceRecord>(*record));
            break;
        case id(UIRequest::ClearDeviceList):
            m_devices.clear();
            break;
        case id(UIRequest::AppendDevice):
            if (auto* record = recordAt<DeviceRecord>(dwpData))
                appendDevice(*record);
            break;
        case id(UIRequest::ReplacePreferenceEntry):
            if (auto* record = recordAt<PreferenceRecord>(dwpData))
                replacePreference(*record);
            break;
        case id(UIRequest::ReplaceDeviceEntry):
            if (auto* record = recordAt<DeviceRecord>(dwpData))
                replaceDevice(*record);
            break;
        case id(UIRequest::DropDeviceEntry):
            if (auto* record = recordAt<DeviceRecord>(dwpData))
                dropDevice(*record);
            break;
        case id(UIRequest::ShowMainWindow):
            if (m_host)
                m_host->showFrame();
            break;
        case id(UIRequest::HideMainWindow):
            if (m_host)
                m_host->hideFrame();
            break;
        case id(UIRequest::ShowAbout):
            // An open about box is raised rather than opened a second time; otherwise the frame is
            // asked to open one through the About command.
            if (m_about)
                m_about->bringToFront();
            else
                sendCommand(UICommand::About);
            break;
        case id(UIRequest::GetDiscoveryRequest):
            // The record is zeroed before the wizard fills it, so any field the wizard leaves
            // alone reaches the caller as zero. Without an open wizard, the caller's record is
            // left as it was.
            if (auto* record = recordAt<DiscoveryRecord>(dwpData); record && m_wizard) {
                std::memset(record, 0, sizeof *record);
                m_wizard->fillDiscoveryRequest(*record);
            }
            break;
        case id(UIRequest::PopAddedDevice):
            popInto(m_added, recordAt<DeviceRecord>(dwpData), pnRsvd, deviceHead);
            break;
        case id(UIRequest::PopRemovedDevice):
            popInto(m_removed, recordAt<DeviceRecord>(dwpData), pnRsvd, deviceHead);
            break;
        case id(UIRequest::PopChangedDevice):
            popInto(m_changedDevices, recordAt<DeviceRecord>(dwpData), pnRsvd, deviceHead);
            break;
        case id(UIRequest::PopChangedPreference):
            popInto(m_changedPreferences, recordAt<PreferenceRecord>(dwpData), pnRsvd,
                    preferenceHead);
            break;
        case id(UIRequest::GetRegistrationRequest): {
            // pnRsvd receives 0 when the wizard filled the record, and -1 when there is no record
            // or no open wizard.
            int32_t result = -1;
            if (auto* record = recordAt<RegistrationRecord>(dwpData); record && m_wizard) {
                std::memset(record, 0, sizeof *record);
                m_wizard->fillRegistrationRequest(*record);
                result = 0;
            }
            if (pnRsvd)
                *pnRsvd = result;
            break;
        }
        case id(UIRequest::AddDiscoveredDevice):
            if (auto* record = recordAt<DiscoveryRecord>(dwpData); record && m_wizard)
                addDiscoveredDevice(*record);
            break;
        case id(UIRequest::DiscoveryFinished):
            if (m_wizard)
                m_wizard->discoveryFinished();
            break;
        case id(UIRequest::RegistrationResult): {
            int32_t result = 0;
            // The result value comes in pnRsvd, not in dwpData.
            if (m_wizard && readIn(pnRsvd, result))
                m_wizard->registrationResult(result);
            break;
        }
        case id(UIRequest::SetDeviceStatus): {
            // The address comes in pnRsvd and the new state behind dwpData; both must be present,
            // or nothing changes.
            int32_t address = 0, state = 0;
            if (readIn(pnRsvd, address) && readIn(recordAt<int32_t>(dwpData), state))
                setDeviceStatus(uint32_t(address), state);
            break;
        }
        case id(UIRequest::SetProgress): {
            // Same layout: the device index comes in pnRsvd and the progress value behind dwpData.
            int32_t index = 0, value = 0;
            if (readIn(pnRsvd, index) && readIn(recordAt<int32_t>(dwpData), value))
                setProgress(index, value);
            break;
        }
        case id(UIRequest::ShowAddDevice):
            if (m_wizard)
                m_wizard->bringToFront();
            else
                sendCommand(UICommand::AddDevice);
            break;
        case id(UIRequest::AddDeviceAtAddress):
            if (auto* address = recordAt<const char>(dwpData)) {
                // At most kMaxAddressText bytes are read. The text then stays until
                // takePendingAddress empties it, and the frame is sent AddDevice.
                m_pendingAddress.assign(address, strnlen(address, kMaxAddressText));
                sendCommand(UICommand::AddDevice);
            }
            break;
        case id(UIRequest::ClearAll):
            clearAll();
            break;
        // For both reads the index comes in pnRsvd; an index outside the list leaves the caller's
        // record unchanged.
        case int32_t(UIReadRequest::ReadPreferenceEntry): {
            int32_t index = 0;
            if (auto* out = recordAt<PreferenceRecord>(dwpData); out && readIn(pnRsvd, index))
                readPreference(index, *out);
            break;
        }
        case int32_t(UIReadRequest::ReadDeviceEntry): {
            int32_t index = 0;
            if (auto* out = recordAt<DeviceRecord>(dwpData); out && readIn(pnRsvd, index))
                readDevice(index, *out);
            break;
        }
        default:
            break;
    }
}

bool CPXClientUIDoc::onCommand(UICommand command) {
    switch (command) {
        case UICommand::StartDiscovery:
            startDiscovery();
            return true;
        case UICommand::RequestRegistration:
            // True is returned even when no wizard is open, so the command still counts as
            // handled.
            if (m_wizard)
                fireEvent(UIEvent::RegisterRequested);
            return true;
        case UICommand::ApplyProperties:
            applyPropertySheet();
            return true;
        case UICommand::AlreadyRegistered:
            if (m_wizard)
                m_wizard->alreadyRegistered();
            return true;
        default:
            return false;
    }
}

bool CPXClientUIDoc::readDevice(int index, DeviceRecord& out) const {
    if (index < 0 || index >= int(m_devices.size()))
        return false;
    out = m_devices[size_t(index)];
    return true;
}

bool CPXClientUIDoc::readPreference(int index, PreferenceRecord& out) const {
    if (index < 0 || index >= int(m_preferences.size()))
        return false;
    out = *m_preferences[size_t(index)];
    return true;
}

int32_t CPXClientUIDoc::progress(int index) const {
    if (index < 0 || index >= kMaxDevices)
        return 0;
    return m_progress[size_t(index)];
}

bool CPXClientUIDoc::registerWizard(IAddDeviceWizard* wizard) {
    // The wizard is refused once kMaxDevices devices are listed.
    if (m_devices.size() >= size_t(kMaxDevices))
        return false;
    m_wizard = wizard;
    return true;
}

void CPXClientUIDoc::unregisterWizard(IAddDeviceWizard* wizard) {
    if (m_wizard == wizard)
        m_wizard = nullptr;
}

bool CPXClientUIDoc::registerPropertySheet(IDevicePropSheet* sheet, int deviceIndex,
                                           int startMode) {
    if (sheet == nullptr || deviceIndex < 0 || deviceIndex >= int(m_devices.size()))
        return false;
    // A device whose preference entry is missing still opens; its pages start from zeros.
    auto preference = std::make_unique<PreferenceRecord>();
    std::memset(preference.get(), 0, sizeof(PreferenceRecord));
    readPreference(deviceIndex, *preference);
    sheet->initialise(m_devices[size_t(deviceIndex)], *preference, startMode);
    m_sheet = sheet;
    return true;
}

void CPXClientUIDoc::unregisterPropertySheet(IDevicePropSheet* sheet) {
    if (m_sheet == sheet)
        m_sheet = nullptr;
}

void CPXClientUIDoc::registerAboutBox(IAboutBox* box) {
    m_about = box;
}

void CPXClientUIDoc::unregisterAboutBox(IAboutBox* box) {
    if (m_about == box)
        m_about = nullptr;
}

std::string CPXClientUIDoc::takePendingAddress() {
    std::string address;
    // The swap hands over the text and leaves the member empty, so a second call returns an empty
    // string.
    address.swap(m_pendingAddress);
    return address;
}

void CPXClientUIDoc::queueAddedDevice(const DeviceRecord& record) {
    m_added.push_back(record);
    fireEvent(UIEvent::DeviceAdded);
}

void CPXClientUIDoc::queueRemovedDevice(const DeviceRecord& record) {
    // Unlike the other queue calls, this fires no event. fireDeviceRemovedIfQueued fires one
    // DeviceRemoved for everything queued so far, so several removals can share one event.
    m_removed.push_back(record);
}

void CPXClientUIDoc::fireDeviceRemovedIfQueued() {
    if (!m_removed.empty())
        fireEvent(UIEvent::DeviceRemoved);
}

void CPXClientUIDoc::queueChangedDevice(const DeviceRecord& record) {
    m_changedDevices.push_back(record);
    fireEvent(UIEvent::DeviceChanged);
}

void CPXClientUIDoc::queueChangedPreference(const PreferenceRecord& record) {
    m_changedPreferences.push_back(std::make_unique<PreferenceRecord>(record));
    fireEvent(UIEvent::PreferenceChanged);
}

void CPXClientUIDoc::fireEvent(UIEvent event, uint32_t dwIP) {
    // Without a sink the event is only logged and goes no further.
    if (m_sink)
        m_sink->fireUIEvent(int32_t(event), dwIP);
    else
        platform::debugf(platform::LogCategory::UI, "event %d without a sink", int(event));
}

void CPXClientUIDoc::updateAllViews() {
    if (m_host)
        m_host->updateAllViews();
}

void CPXClientUIDoc::sendCommand(UICommand command) {
    if (m_host)
        m_host->sendCommand(command);
}

void CPXClientUIDoc::clearAll() {
    // Progress slots, open dialogs and the pending address are left as they are.
    m_devices.clear();
    m_preferences.clear();
    m_added.clear();
    m_removed.clear();
    m_changedDevices.clear();
    m_changedPreferences.clear();
}

void CPXClientUIDoc::appendDevice(const DeviceRecord& record) {
    m_devices.push_back(record);
    updateAllViews();
}

void CPXClientUIDoc::replacePreference(const PreferenceRecord& record) {
    // The index comes from a record: a negative one must not reach the list.
    if (record.index < 0 || record.index >= int(m_preferences.size()))
        return;
    *m_preferences[size_t(record.index)] = record;
}

void CPXClientUIDoc::replaceDevice(const DeviceRecord& record) {
    // The index must fall inside the list, and the entry at that place must carry the same index;
    // otherwise the record is ignored.
    if (record.index < 0 || record.index >= int(m_devices.size()))
        return;
    DeviceRecord& entry = m_devices[size_t(record.index)];
    if (entry.index != record.index)
        return;
    entry = record;
    // An open sheet showing this device is told of the new address only when the address actually
    // differs.
    if (m_sheet && m_sheet->deviceIndex() == record.index &&
        m_sheet->deviceAddress() != record.discovery.address)
        m_sheet->setNewAddress(record.discovery.address);
    updateAllViews();
}

void CPXClientUIDoc::dropDevice(const DeviceRecord& record) {
    bool removed = false;
    // Devices are matched by address, not by index, and only the first match is removed.
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        if (it->discovery.address == record.discovery.address) {
            m_devices.erase(it);
            removed = true;
            break;
        }
    }
    if (removed) {
        // Indexes above the dropped one move down by one. For example, devices 0, 1, 2 with 1
        // dropped become 0 and 1, so indexes match positions again.
        for (auto& device : m_devices) {
            if (device.index > record.index)
                --device.index;
        }
        // An open sheet must not later send its record under an index another device holds.
        if (m_sheet) {
            if (m_sheet->deviceAddress() == record.discovery.address)
                m_sheet->setDeviceIndex(-1);
            else if (m_sheet->deviceIndex() > record.index)
                m_sheet->setDeviceIndex(m_sheet->deviceIndex() - 1);
        }
    }
    // The preference entry is removed whether or not a device matched, but only when the entry at
    // record.index carries that index; later entries are renumbered the same way.
    const int at = record.index;
    if (at >= 0 && at < int(m_preferences.size()) && m_preferences[size_t(at)]->index == at) {
        m_preferences.erase(m_preferences.begin() + at);
        for (auto& preference : m_preferences) {
            if (preference->index > at)
                --preference->index;
        }
    }
    updateAllViews();
}

void CPXClientUIDoc::setDeviceStatus(uint32_t address, int32_t state) {
    // Every listed device with this address gets the state, and so does an open sheet showing that
    // address.
    for (auto& device : m_devices) {
        if (device.discovery.address == address)
            device.state = state;
    }
    if (m_sheet && m_sheet->deviceAddress() == address)
        m_sheet->setNewStatus(state);
    updateAllViews();
}

void CPXClientUIDoc::setProgress(int32_t index, int32_t value) {
    if (index < 0 || index >= kMaxDevices)
        return;
    int32_t& slot = m_progress[size_t(index)];
    // An unchanged value sends nothing. For example, slot 3 at 50 set to 50 again is ignored; set
    // to 60, the value is stored and one RefreshInfoText goes to the host.
    if (slot == value)
        return;
    slot = value;
    sendCommand(UICommand::RefreshInfoText);
}

void CPXClientUIDoc::addDiscoveredDevice(const DiscoveryRecord& reply) {
    // A reply whose uniqueId equals that of a listed device is dropped before it reaches the
    // wizard.
    for (const auto& device : m_devices) {
        if (std::memcmp(device.discovery.uniqueId, reply.uniqueId, sizeof reply.uniqueId) == 0)
            return;
    }
    m_wizard->addDiscoveredDevice(reply);
    // DiscoveryAnswered is fired only for a search by address.
    if (m_wizard && m_wizard->searchMode() == IAddDeviceWizard::kSearchByAddress)
        fireEvent(UIEvent::DiscoveryAnswered);
}

void CPXClientUIDoc::startDiscovery() {
    if (!m_wizard)
        return;
    DiscoveryRecord request;
    // The wizard fills a zeroed request; a zero address skips the duplicate check below.
    std::memset(&request, 0, sizeof request);
    m_wizard->fillDiscoveryRequest(request);
    if (request.address != 0) {
        for (const auto& device : m_devices) {
            if (device.discovery.address == request.address) {
                // An address that is already listed sends AlreadyRegistered through the host
                // instead of firing DiscoveryStart.
                sendCommand(UICommand::AlreadyRegistered);
                return;
            }
        }
    }
    fireEvent(UIEvent::DiscoveryStart);
}

void CPXClientUIDoc::applyPropertySheet() {
    if (!m_sheet)
        return;
    DeviceRecord device;
    std::memset(&device, 0, sizeof device);
    // Each collect call returns false when the sheet has no change, and then nothing is queued or
    // fired.
    if (m_sheet->collectDeviceRecord(device))
        queueChangedDevice(device);
    auto preference = std::make_unique<PreferenceRecord>();
    std::memset(preference.get(), 0, sizeof(PreferenceRecord));
    // m_sheet is tested again because queueing the device record fired an event in between.
    if (m_sheet && m_sheet->collectPreferenceRecord(*preference))
        queueChangedPreference(*preference);
}

}  // namespace pellux
