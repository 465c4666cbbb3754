/*
 * Implements the entity's request handling: RequestEntityService decodes each numbered request,
 * casts the data word to the record it carries, and calls a handler that reads or changes the
 * ConfigStore and then saves it to the config file. m_jobs holds one slot per stored device, in
 * the store's device order, so Initialize, addDevice and removeDevice change it together with the
 * store. A scan runs startJob, then startPage, saveScanData and endPage for each page, then
 * endJob, which keeps the job's result by scanner address until popJobOutcome takes it. Message
 * boxes are deferred through the hidden window, by a posted message or a timer.
 */
#include "manager.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "common/requests.h"
#include "common/scan_choices.h"
#include "common/text.h"
#include "entity/scanjob.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/timer_service.h"

namespace pellux {

namespace {

// The main control never sends it, so it has no name in the shared request table.
constexpr int32_t kRemovePreference = 14;
// Time between endJob and the fallback-folder warning box; the timer that carries it is keyed by
// scanner address.
constexpr uint32_t kFallbackWarningDelayMs = 1000;

// The request's data word is the address of the caller's record; a zero word gives a null pointer,
// which the handlers test before use.
template <typename Record>
Record* recordAt(uintptr_t dwpData) {
    return reinterpret_cast<Record*>(dwpData);
}

// Copies the index into the record's first four bytes, whatever the record type, so a caller can
// read a -1 miss from the same record it passed in.
void writeIndex(void* record, int32_t index) {
    std::memcpy(record, &index, sizeof index);
}

}  // namespace

// The hidden window forwards every message it receives to handleMessage, so timers and posted
// messages run on this object.
CEntityManager::CEntityManager() {
    m_window = std::make_unique<platform::MessageWindow>(
        kEntityWindowTitle, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return handleMessage(message, wParam, lParam);
        });
}

// WM_CLOSE reaches handleMessage, which destroys the window before the unique_ptr frees it.
CEntityManager::~CEntityManager() {
    if (m_window)
        m_window->send(platform::WM_CLOSE, 0, 0);
}

// Once set, every later destinationContext() call returns a copy of this context instead of the
// system's.
void CEntityManager::setDestinationContextForTesting(const DestinationContext& context) {
    m_testContext = std::make_unique<DestinationContext>(context);
}

// Has a side effect: settingsPath() reports the settings file of whichever context was fetched
// last.
DestinationContext CEntityManager::destinationContext() {
    DestinationContext context = m_testContext ? *m_testContext : DestinationContext::fromSystem();
    m_settingsPath = context.settingsPath;
    return context;
}

// Starts from empty lists, so calling it again reloads the file rather than adding to what was
// loaded.
HRESULT CEntityManager::Initialize(IEntityHandler* eventSink) {
    m_eventSink = eventSink;
    m_store.clear();
    m_jobs.clear();
    const std::string path = configFilePath();
    m_store.load(path);
    // Runs before the loop so the unreadable file is moved aside before anything can save over it.
    if (m_store.unreadable())
        keepUnreadableStore(path);
    DestinationContext context = destinationContext();
    // A job slot is added for every device, even one without a preference, keeping m_jobs
    // index-aligned with the device list.
    for (int i = 0; i < m_store.deviceCount(); ++i) {
        m_jobs.emplace_back();
        if (PreferenceRecord* preference = m_store.preference(i))
            refreshDestinations(*preference, m_store.device(i)->discovery, context);
    }
    return S_OK;
}

// The next save would replace the file with an empty store: it is moved aside first, and the
// user hears of it once the start-up is over (a box now would run a loop inside start-up).
void CEntityManager::keepUnreadableStore(const std::string& path) {
    // The local time is passed to keepUnreadableFile along with the path.
    const std::time_t now = std::time_t(platform::wallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    const std::optional<std::string> kept = keepUnreadableFile(path, local);
    // On failure the store stays where it is and no box is posted; errno is read for the log line.
    if (!kept) {
        platform::debugf(platform::LogCategory::Entity, "unreadable %s not moved: %s", path.c_str(),
                         std::strerror(errno));
        return;
    }
    platform::debugf(platform::LogCategory::Entity, "unreadable store kept as %s", kept->c_str());
    m_keptStore = *kept;
    // Posted rather than shown here, so the box appears only when the message loop handles
    // kMsgStoreUnreadable.
    m_window->post(kMsgStoreUnreadable, 0, 0);
}

void CEntityManager::showStoreUnreadable() {
    // An empty path means no unreadable store is waiting to be reported, so a second posted
    // message shows nothing.
    if (m_keptStore.empty())
        return;
    const std::string message = text(TextModule::Entity, "Message", "StoreUnreadable",
                                     "The stored devices could not be read. The file is kept as:") +
                                "\n" + m_keptStore;
    // Cleared before the box runs its loop, so a repeated message during the box does not show it
    // twice.
    m_keptStore.clear();
    uint32_t flags = platform::MB_OK | platform::MB_ICONWARNING;
    if (rightToLeft(TextModule::Entity, "Message", "RTLUI"))
        flags |= platform::MB_RTLREADING;
    platform::messageBox(message, text(TextModule::Entity, "Message", "Title", "Pellux"), flags);
}

void CEntityManager::save() {
    // A failed save is only logged with its errno; the in-memory store keeps the change and
    // callers are not told.
    SaveResult result = m_store.save(configFilePath());
    if (!result.ok)
        platform::debugf(platform::LogCategory::Entity, "PXConfig.pxc not saved: %s",
                         std::strerror(result.error));
}

// pnRsvd usually carries the input value (an index or a scanner address) and receives the result;
// ids not listed here are ignored.
void CEntityManager::RequestEntityService(int32_t nID, int32_t* pnRsvd, uintptr_t dwpData) {
    switch (nID) {
        case id(EntityRequest::GetPreferenceCount):
            if (pnRsvd)
                *pnRsvd = m_store.preferenceCount();
            break;
        case id(EntityRequest::GetPreference):
            getPreference(pnRsvd, recordAt<PreferenceRecord>(dwpData));
            break;
        case id(EntityRequest::GetDeviceCount):
            if (pnRsvd)
                *pnRsvd = m_store.deviceCount();
            break;
        case id(EntityRequest::GetDevice):
            getDevice(pnRsvd, recordAt<DeviceRecord>(dwpData));
            break;
        case id(EntityRequest::FindDeviceByAddress):
            findDeviceByAddress(pnRsvd, recordAt<DeviceRecord>(dwpData));
            break;
        case id(EntityRequest::FindDeviceByUid):
            findDeviceByUid(pnRsvd, recordAt<DeviceRecord>(dwpData));
            break;
        case id(EntityRequest::SetDeviceState):
            if (pnRsvd && dwpData)
                m_store.setState(uint32_t(*pnRsvd), *recordAt<int32_t>(dwpData));
            break;
        case id(EntityRequest::GetPreferenceByAddress):
            getPreferenceByAddress(pnRsvd, recordAt<PreferenceRecord>(dwpData));
            break;
        case id(EntityRequest::GetPreferenceForDestination):
            getPreferenceForDestination(pnRsvd, recordAt<PreferenceRecord>(dwpData));
            break;
        case id(EntityRequest::AddDevice):
            addDevice(pnRsvd, recordAt<DeviceRecord>(dwpData));
            break;
        case id(EntityRequest::UpdateDevice):
            updateDevice(recordAt<const DeviceRecord>(dwpData));
            break;
        case id(EntityRequest::UpdatePreference):
            updatePreference(recordAt<const PreferenceRecord>(dwpData));
            break;
        case id(EntityRequest::RemoveDevice):
            removeDevice(recordAt<const DeviceRecord>(dwpData));
            break;
        case kRemovePreference:
            removePreference(recordAt<const PreferenceRecord>(dwpData));
            break;
        case id(EntityRequest::StartJob):
            if (pnRsvd)
                startJob(uint32_t(*pnRsvd), recordAt<const DocumentStartRecord>(dwpData));
            break;
        case id(EntityRequest::StartPage):
            if (pnRsvd)
                startPage(uint32_t(*pnRsvd), recordAt<PageRecord>(dwpData));
            break;
        case id(EntityRequest::SaveScanData):
            if (pnRsvd)
                saveScanData(uint32_t(*pnRsvd), pnRsvd, recordAt<ScanDataRecord>(dwpData));
            break;
        case id(EntityRequest::EndPage):
            if (pnRsvd)
                endPage(uint32_t(*pnRsvd), recordAt<PageRecord>(dwpData));
            break;
        case id(EntityRequest::EndJob):
            if (pnRsvd)
                endJob(uint32_t(*pnRsvd), recordAt<int32_t>(dwpData));
            break;
        case id(EntityRequest::PopJobOutcome):
            popJobOutcome(pnRsvd, recordAt<JobOutcomeRecord>(dwpData));
            break;
        case id(EntityRequest::Shutdown):
            shutdown();
            break;
        default:
            break;
    }
}

// *pnRsvd is the preference index; when the store has none there, out is left unchanged.
void CEntityManager::getPreference(int32_t* pnRsvd, PreferenceRecord* out) const {
    if (!pnRsvd || !out)
        return;
    if (const PreferenceRecord* p = m_store.preference(*pnRsvd))
        *out = *p;
}

void CEntityManager::getDevice(int32_t* pnRsvd, DeviceRecord* out) const {
    if (!pnRsvd || !out)
        return;
    if (const DeviceRecord* d = m_store.device(*pnRsvd))
        *out = *d;
}

// *pnRsvd is the scanner address; on a miss only the record's index (-1) is written and the rest
// of the record stays as the caller filled it.
void CEntityManager::findDeviceByAddress(int32_t* pnRsvd, DeviceRecord* inOut) const {
    if (!pnRsvd || !inOut)
        return;
    int index = m_store.findByAddress(uint32_t(*pnRsvd));
    if (index >= 0)
        *inOut = *m_store.device(index);
    writeIndex(inOut, index);
}

// The unique id is read from the record the caller filled; the index goes both into the record
// and, when given, into *pnRsvd.
void CEntityManager::findDeviceByUid(int32_t* pnRsvd, DeviceRecord* inOut) const {
    if (!inOut)
        return;
    int index = m_store.findByUid(inOut->discovery.uniqueId);
    if (index >= 0)
        *inOut = *m_store.device(index);
    writeIndex(inOut, index);
    if (pnRsvd)
        *pnRsvd = index;
}

void CEntityManager::getPreferenceByAddress(int32_t* pnRsvd, PreferenceRecord* out) const {
    if (!pnRsvd || !out)
        return;
    // A found device without a preference leaves out untouched, with no -1 written.
    int index = m_store.findByAddress(uint32_t(*pnRsvd));
    if (index < 0) {
        writeIndex(out, -1);
        return;
    }
    if (const PreferenceRecord* p = m_store.preference(index)) {
        *out = *p;
        sendable(index, *out);
    }
}

void CEntityManager::getPreferenceForDestination(int32_t* pnRsvd, PreferenceRecord* inOut) const {
    if (!pnRsvd || !inOut)
        return;
    int index = m_store.findByAddress(uint32_t(*pnRsvd));
    if (index < 0) {
        writeIndex(inOut, -1);
        return;
    }
    // The stored settings are corrected before a destination entry may replace them; an
    // entry's own settings, and the cleared block without one, pass as they are.
    std::unique_ptr<PreferenceRecord> stored;
    if (const PreferenceRecord* p = m_store.preference(index)) {
        stored = std::make_unique<PreferenceRecord>(*p);
        sendable(index, *stored);
    }
    // stored stays null when the device has no preference, and applyPreferenceForDestination then
    // works on inOut alone.
    applyPreferenceForDestination(stored.get(), *inOut);
}

void CEntityManager::sendable(int index, PreferenceRecord& record) const {
    // A scanner that no longer offers a stored choice gets the nearest one it does; the store
    // keeps the record as it is.
    if (const DeviceRecord* device = m_store.device(index))
        normaliseCurrent(record, device->discovery);
}

void CEntityManager::addDevice(int32_t* pnRsvd, DeviceRecord* inOut) {
    if (!inOut)
        return;
    // completeAndAppend returns the new device's index, which goes back to the caller through
    // pnRsvd.
    int index = m_store.completeAndAppend(*inOut, defaultSaveFolder());
    m_jobs.emplace_back();
    // preferenceCount() is read before the append, so it is the new preference's own position:
    // with two stored, the new one gets 2.
    m_store.appendPreference(
        buildDefaultPreference(inOut->discovery, m_store.preferenceCount(), destinationContext()));
    if (pnRsvd)
        *pnRsvd = index;
    save();
}

void CEntityManager::updateDevice(const DeviceRecord* in) {
    if (!in)
        return;
    m_store.replaceDevice(*in);
    // A reserved preference record is in the middle of a change; the file waits for it.
    for (int i = 0; i < m_store.preferenceCount(); ++i) {
        // Only the first preference whose index matches the device decides; with no match the
        // store is saved.
        const PreferenceRecord* p = m_store.preference(i);
        if (p->index == in->index) {
            if (p->profiles[0].settings.reservation == 1)
                return;
            break;
        }
    }
    save();
}

void CEntityManager::updatePreference(const PreferenceRecord* in) {
    if (!in)
        return;
    m_store.replacePreference(*in);
    // The same reservation rule as updateDevice: a reserved record is stored in memory but not yet
    // written to the file.
    if (in->profiles[0].settings.reservation != 1)
        save();
}

void CEntityManager::removeDevice(const DeviceRecord* in) {
    if (!in)
        return;
    // k is the removed device's position; the preference and job slot at the same position go too,
    // so the three lists stay aligned and any scan in progress is dropped unfinished.
    int k = m_store.removeDeviceByAddress(in->discovery.address);
    if (k >= 0) {
        m_store.removePreferenceAt(k);
        if (size_t(k) < m_jobs.size())
            m_jobs.erase(m_jobs.begin() + k);
    }
    // Saves even when no device had that address.
    save();
}

void CEntityManager::removePreference(const PreferenceRecord* in) {
    if (!in)
        return;
    m_store.removePreference(*in);
    save();
}

void CEntityManager::shutdown() {
    // Saves before clearing, so the file keeps the last state and not the empty lists.
    save();
    m_jobs.clear();
    m_outcomes.clear();
    m_store.clear();
}

void CEntityManager::startJob(uint32_t address, const DocumentStartRecord* document) {
    // Cleared before the lookup, so a warning left from an earlier job never carries into this
    // one, even for an unknown device.
    m_store.clearWarning(address);
    int index = m_store.findByAddress(address);
    if (index < 0 || !document || size_t(index) >= m_jobs.size())
        return;
    // A new document replaces any job of the device without finishing its files.
    m_jobs[size_t(index)].reset();
    bool fallback = false;
    m_jobs[size_t(index)] =
        std::make_unique<ScanJob>(*m_store.device(index), m_store.preference(index), *document,
                                  platform::wallClockSeconds(), fallback);
    // ScanJob sets fallback through its last argument; the flag is read back in endJob to arm the
    // warning timer.
    if (fallback)
        m_store.setWarning(address);
}

void CEntityManager::popJobOutcome(int32_t* pnRsvd, JobOutcomeRecord* out) {
    if (!pnRsvd)
        return;
    // Set to -1 first so every early return reports no outcome.
    const uint32_t address = uint32_t(*pnRsvd);
    *pnRsvd = -1;
    auto found = m_outcomes.find(address);
    if (!out || found == m_outcomes.end())
        return;
    const JobResult result = std::move(found->second);
    // The outcome is removed before the device check, so a device removed in between loses its
    // outcome and the caller sees -1.
    m_outcomes.erase(found);
    const int index = m_store.findByAddress(address);
    const DeviceRecord* device = m_store.device(index);
    if (!device)
        return;
    *out = JobOutcomeRecord{};
    out->index = index;
    out->outcome = int32_t(result.failed ? JobOutcome::Failed : JobOutcome::Saved);
    out->error = result.error;
    out->pageFiles = result.pageFiles;
    out->touched = result.touched ? 1 : 0;
    out->alarmFlags = device->constant18;
    // A fixed-size copy followed by forced termination, so a name that fills the field is cut by
    // one character rather than left unterminated.
    std::memcpy(out->deviceName, device->name, sizeof out->deviceName);
    out->deviceName[sizeof out->deviceName - 1] = '\0';
    copyText(out->file, result.file);
    copyText(out->folder, result.folder);
    *pnRsvd = index;
}

ScanJob* CEntityManager::scanJobFor(int index) {
    return index >= 0 && size_t(index) < m_jobs.size() ? m_jobs[size_t(index)].get() : nullptr;
}

// A negative index (unknown device) returns null without a log line; only a known device without a
// job is logged.
ScanJob* CEntityManager::scanJobOrLog(int index, const char* missing) {
    ScanJob* job = index >= 0 ? scanJobFor(index) : nullptr;
    if (index >= 0 && !job)
        platform::debugOut(platform::LogCategory::Entity, missing);
    return job;
}

ScanJob* CEntityManager::pageJob(uint32_t address, PageRecord* page, const char* missing) {
    if (!page)
        return nullptr;
    // The index goes into the page record even when no job follows, -1 for an unknown address.
    page->index = m_store.findByAddress(address);
    return scanJobOrLog(page->index, missing);
}

void CEntityManager::startPage(uint32_t address, PageRecord* page) {
    if (ScanJob* job = pageJob(address, page, "Error! START Scan Page in Entity"))
        job->startPage(int32_t(page->width), int32_t(page->height));
}

void CEntityManager::saveScanData(uint32_t address, int32_t* pnRsvd, ScanDataRecord* data) {
    int index = m_store.findByAddress(address);
    // The index is reported before the data check, so the caller learns it even without a record.
    if (pnRsvd)
        *pnRsvd = index;
    if (!data)
        return;
    ScanJob* job = scanJobOrLog(index, "Error! Save Scan Data in Entity");
    if (!job)
        return;
    // The length comes from the network: never read past the record's data field.
    const uint32_t length = data->length < kScanDataMax ? data->length : kScanDataMax;
    // saveData's return value is written back into the record as progress.
    data->progress = job->saveData(data->data, length);
}

void CEntityManager::endPage(uint32_t address, PageRecord* page) {
    if (ScanJob* job = pageJob(address, page, "Error! Finish Scan Page in Entity"))
        job->endPage(int32_t(page->width), int32_t(page->height));
}

void CEntityManager::endJob(uint32_t address, int32_t* indexOut) {
    int index = m_store.findByAddress(address);
    if (indexOut)
        *indexOut = index;
    if (index < 0)
        return;
    if (ScanJob* job = scanJobFor(index)) {
        // The slot is emptied before the hand-over may show a box, so no nested request sees
        // a finished job.
        std::unique_ptr<ScanJob> owned = std::move(m_jobs[size_t(index)]);
        // job stays valid here because owned holds it until the end of this block; a second endJob
        // finds the slot empty.
        job->finish();
        // Replaces any earlier outcome of the same address that popJobOutcome never collected.
        m_outcomes[address] = job->result();
    }
    // Checked even when the device had no job; the timer id is the address, which handleMessage
    // passes to showFallbackWarning.
    if (m_store.warning(address))
        m_window->setTimer(address, kFallbackWarningDelayMs);
}

intptr_t CEntityManager::handleMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    switch (message) {
        case platform::WM_TIMER:
            // Killed first so the warning runs once per endJob, not on every tick.
            m_window->killTimer(wParam);
            showFallbackWarning(uint32_t(wParam));
            return 0;
        case kMsgStoreUnreadable:
            showStoreUnreadable();
            return 0;
        case platform::WM_CLOSE:
            m_window->destroy();
            return 0;
        default:
            return 0;
    }
}

void CEntityManager::showFallbackWarning(uint32_t address) {
    // A device removed before the timer fires leaves its warning flag set and shows nothing.
    const DeviceRecord* device = m_store.device(m_store.findByAddress(address));
    if (!device)
        return;
    m_store.clearWarning(address);
    std::string title = text(TextModule::Entity, "Message", "Title", "Pellux");
    std::string changeFolder = text(TextModule::Entity, "Message", "ChangeFolder",
                                    "Your image is saved in the \"My Documents\" folder.");
    // The shipped text names the folder the image went to, which on this system is not
    // always one called "My Documents".
    if (const size_t mark = changeFolder.find("%1"); mark != std::string::npos) {
        std::string used = defaultSaveFolder();
        // The size test keeps a root "/" whole; "/home/u/Documents/" becomes "/home/u/Documents".
        if (used.size() > 1 && used.back() == '/')
            used.pop_back();
        changeFolder.replace(mark, 2, used);
    }
    std::string pathWarning =
        text(TextModule::Entity, "Message", "PathWarning", "is invalid path.");
    std::string folder = fieldText(device->saveFolder);
    std::string message;
    // The invalid-folder line is added only when the device names a folder and the text exists;
    // otherwise the message is the folder notice alone.
    if (!folder.empty() && !pathWarning.empty())
        message = "\"" + folder + "\" " + pathWarning + "\n";
    message += changeFolder;
    uint32_t flags = platform::MB_OK;
    if (rightToLeft(TextModule::Entity, "Message", "RTLUI"))
        flags |= platform::MB_RTLREADING;
    platform::messageBox(message, title, flags);
}

}  // namespace pellux
