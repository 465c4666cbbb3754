/*
 * Turns typed calls into the three components' numbered request entries. Each client gets the
 * component from its source on every call, then passes the request id, an address or value slot,
 * and a pointer to a caller-owned record, and reads any answer back from that record or slot. The
 * private call helper returns false only when the source gives no component, so the public methods
 * treat a missing component as having nothing: sends are dropped, and pops give nullopt, false or
 * a zero-filled block. Typed pops start the count at -1 and report something only when the
 * component has written a non-negative count over it.
 */
#include "component_clients.h"

#include <cstring>

#include "common/requests.h"

namespace pellux {

// ---- Protocol -------------------------------------------------------------------------------

bool ProtocolClient::call(ProtocolRequest request, uint32_t address, void* data, int32_t* count) {
    // The pointer is fetched again on every call and never stored, so a component removed between
    // two calls is noticed by the second.
    IProtocolHandler* protocol = m_source();
    if (!protocol)
        return false;
    // The record pointer is passed as an integer, and data and count may be null for requests that
    // carry no record or want no count back.
    protocol->RequestProtocolService(id(request), address, uintptr_t(data), count);
    return true;
}

// A pop writes the record and the number still queued, or leaves both alone when nothing
// was queued (the count then stays -1).
template <class T>
std::optional<T> ProtocolClient::pop(ProtocolRequest request, uint32_t address) {
    // The record is value-initialised so the returned value is defined. The count starts at -1, so
    // a missing protocol and an empty queue both end in nullopt.
    T record{};
    int32_t count = -1;
    // The result of call is not needed here: without a protocol the count keeps its -1 and the pop
    // returns nothing.
    call(request, address, &record, &count);
    if (count < 0)
        return std::nullopt;
    return record;
}

void ProtocolClient::sendDiscovery(DiscoveryRecord& request) {
    // The caller's own record is passed, so anything the protocol writes into it during the call
    // is seen by the caller afterwards.
    call(ProtocolRequest::SendDiscovery, request.address, &request);
}

void ProtocolClient::sendSubscribe(uint32_t address, RegistrationRecord& request) {
    call(ProtocolRequest::SendSubscribe, address, &request);
}

void ProtocolClient::sendUnsubscribe(uint32_t address, RegistrationRecord& registration) {
    call(ProtocolRequest::SendUnsubscribe, address, &registration);
}

// Requests without a payload pass only the address; the router reads the scanner's answer to this
// one later with popTimeout.
void ProtocolClient::sendGetTimeout(uint32_t address) {
    call(ProtocolRequest::SendGetTimeout, address);
}

void ProtocolClient::sendFindDevice(uint32_t address) {
    call(ProtocolRequest::SendFindDevice, address);
}

void ProtocolClient::sendGetStatus(uint32_t address) {
    call(ProtocolRequest::SendGetStatus, address);
}

// The block is taken by value, so the protocol gets a pointer to this function's copy, which lives
// only until the call returns.
void ProtocolClient::sendClientPref(uint32_t address, ClientPrefBlock block) {
    call(ProtocolRequest::SendClientPref, address, &block);
}

void ProtocolClient::connectScanner(uint32_t address) {
    call(ProtocolRequest::ConnectScanner, address);
}

void ProtocolClient::closeSession(uint32_t address) {
    call(ProtocolRequest::CloseSession, address);
}

void ProtocolClient::closeConnection(uint32_t address) {
    call(ProtocolRequest::CloseConnection, address);
}

// Network-wide requests go to address 0.
void ProtocolClient::shutdownNetwork() {
    call(ProtocolRequest::ShutdownNetwork, 0);
}

void ProtocolClient::reopenSockets() {
    call(ProtocolRequest::ReopenSockets, 0);
}

// Discovery replies and device ids are not asked for by scanner, so these pops use address 0.
std::optional<DiscoveryRecord> ProtocolClient::popDiscovery() {
    return pop<DiscoveryRecord>(ProtocolRequest::PopDiscovery, 0);
}

std::optional<std::array<uint8_t, 8>> ProtocolClient::popDeviceId() {
    return pop<std::array<uint8_t, 8>>(ProtocolRequest::PopDeviceId, 0);
}

std::optional<int32_t> ProtocolClient::popSubscribeResult(uint32_t address) {
    return pop<int32_t>(ProtocolRequest::PopSubscribeResult, address);
}

std::optional<uint32_t> ProtocolClient::popTimeout(uint32_t address) {
    return pop<uint32_t>(ProtocolRequest::PopTimeout, address);
}

std::optional<DeviceStatusRecord> ProtocolClient::popStatus(uint32_t address) {
    return pop<DeviceStatusRecord>(ProtocolRequest::PopStatus, address);
}

std::optional<DocumentStartRecord> ProtocolClient::popDocumentStart(uint32_t address) {
    return pop<DocumentStartRecord>(ProtocolRequest::PopDocumentStart, address);
}

std::optional<PageRecord> ProtocolClient::popPage(uint32_t address) {
    return pop<PageRecord>(ProtocolRequest::PopPage, address);
}

// The generic pop is not used here: the large block belongs to the caller, and the count itself is
// the result. For example, with three blocks queued, the first pop gives 2 and the third gives 0;
// once nothing is queued, the count keeps -1 and the result is nullopt.
std::optional<int32_t> ProtocolClient::popScanData(uint32_t address, ScanDataRecord& block) {
    int32_t count = -1;
    call(ProtocolRequest::PopScanData, address, &block, &count);
    if (count < 0)
        return std::nullopt;
    return count;
}

std::array<uint8_t, ProtocolClient::kLocationBytes> ProtocolClient::popLocation(uint32_t address) {
    // No count is asked for, so a missing protocol or an empty queue both leave this zero-filled
    // block as the result.
    std::array<uint8_t, kLocationBytes> block{};
    call(ProtocolRequest::PopLocation, address, block.data());
    return block;
}

std::array<uint8_t, ProtocolClient::kFirmwareBytes> ProtocolClient::popFirmwareVersion(
    uint32_t address) {
    std::array<uint8_t, kFirmwareBytes> block{};
    call(ProtocolRequest::PopFirmwareVersion, address, block.data());
    return block;
}

std::array<char, ProtocolClient::kApplicationNameBytes> ProtocolClient::popApplicationName(
    uint32_t address) {
    std::array<char, kApplicationNameBytes> name{};
    call(ProtocolRequest::PopApplicationName, address, name.data());
    return name;
}

// ---- Entity ---------------------------------------------------------------------------------

bool EntityClient::call(EntityRequest request, int32_t* value, void* data) {
    IEntityHandler* entity = m_source();
    if (!entity)
        return false;
    entity->RequestEntityService(id(request), value, uintptr_t(data));
    return true;
}

int32_t EntityClient::deviceCount() {
    // The count starts at 0, so a missing entity reads as no devices.
    int32_t count = 0;
    call(EntityRequest::GetDeviceCount, &count);
    return count;
}

DeviceRecord EntityClient::device(int32_t index) {
    // The index travels through the value slot; without an entity the zero-initialised record is
    // returned as it is.
    DeviceRecord device{};
    call(EntityRequest::GetDevice, &index, &device);
    return device;
}

std::optional<DeviceRecord> EntityClient::findByAddress(uint32_t address) {
    DeviceRecord device{};
    // The address is converted to int32_t to fit the value slot, and the conversion keeps its bit
    // pattern.
    int32_t key = int32_t(address);
    // Both a missing entity and a negative index written into the record mean the address is not
    // stored.
    if (!call(EntityRequest::FindDeviceByAddress, &key, &device) || device.index < 0)
        return std::nullopt;
    return device;
}

std::optional<DeviceRecord> EntityClient::findByUid(const std::array<uint8_t, 8>& uid) {
    DeviceRecord device{};
    // The uid travels in the record's discovery field. The index comes back through the value
    // slot, not the record, so it is copied into device.index before the record is returned.
    std::memcpy(device.discovery.uniqueId, uid.data(), uid.size());
    int32_t index = -1;
    call(EntityRequest::FindDeviceByUid, &index, &device);
    if (index < 0)
        return std::nullopt;
    device.index = index;
    return device;
}

void EntityClient::setDeviceState(uint32_t address, int32_t state) {
    int32_t key = int32_t(address);
    call(EntityRequest::SetDeviceState, &key, &state);
}

void EntityClient::preference(int32_t index, PreferenceRecord& out) {
    call(EntityRequest::GetPreference, &index, &out);
}

void EntityClient::preferenceByAddress(uint32_t address, PreferenceRecord& out) {
    int32_t key = int32_t(address);
    call(EntityRequest::GetPreferenceByAddress, &key, &out);
}

// The record carries a destination in (the router puts an application name in the first profile)
// and the settings found for it out.
void EntityClient::preferenceForDestination(uint32_t address, PreferenceRecord& inOut) {
    int32_t key = int32_t(address);
    call(EntityRequest::GetPreferenceForDestination, &key, &inOut);
}

int32_t EntityClient::addDevice(DeviceRecord& device) {
    // The index stays -1 when the entity is gone.
    int32_t index = -1;
    call(EntityRequest::AddDevice, &index, &device);
    return index;
}

void EntityClient::updateDevice(DeviceRecord& device) {
    // The value slot is null: the record alone names the device.
    call(EntityRequest::UpdateDevice, nullptr, &device);
}

void EntityClient::updatePreference(PreferenceRecord& preferences) {
    call(EntityRequest::UpdatePreference, nullptr, &preferences);
}

void EntityClient::removeDevice(DeviceRecord& device) {
    call(EntityRequest::RemoveDevice, nullptr, &device);
}

void EntityClient::startJob(uint32_t address, DocumentStartRecord& start) {
    int32_t key = int32_t(address);
    call(EntityRequest::StartJob, &key, &start);
}

void EntityClient::startPage(uint32_t address, PageRecord& page) {
    int32_t key = int32_t(address);
    call(EntityRequest::StartPage, &key, &page);
}

std::optional<int32_t> EntityClient::saveScanData(uint32_t address, ScanDataRecord& block) {
    // In: the scanner's address; out: the device index.
    int32_t inOut = int32_t(address);
    // Only a missing entity gives nullopt here; a negative index in the result means the entity
    // matched no device.
    if (!call(EntityRequest::SaveScanData, &inOut, &block))
        return std::nullopt;
    return inOut;
}

void EntityClient::endPage(uint32_t address, PageRecord& page) {
    int32_t key = int32_t(address);
    call(EntityRequest::EndPage, &key, &page);
}

int32_t EntityClient::endJob(uint32_t address) {
    int32_t key = int32_t(address);
    int32_t index = -1;
    // The device index comes back through the data pointer, which here points at a plain int32_t
    // rather than a record.
    call(EntityRequest::EndJob, &key, &index);
    return index;
}

bool EntityClient::popJobOutcome(uint32_t address, JobOutcomeRecord& out) {
    // In: the scanner's address; out: the device index, negative when there was no outcome.
    int32_t key = int32_t(address);
    // The call's result is checked first because without an entity the key still holds the
    // converted address, which may well be non-negative.
    return call(EntityRequest::PopJobOutcome, &key, &out) && key >= 0;
}

// ---- User interface -------------------------------------------------------------------------

bool UIClient::call(UIRequest request, int32_t* value, void* data) {
    IClientUIHandler* ui = m_source();
    if (!ui)
        return false;
    ui->RequestUIService(id(request), value, uintptr_t(data));
    return true;
}

// This is the untyped form of the protocol pop: the count starts at -1, so false covers both an
// empty queue and a missing UI.
bool UIClient::pop(UIRequest request, void* out) {
    int32_t count = -1;
    call(request, &count, out);
    return count >= 0;
}

void UIClient::appendDevice(DeviceRecord& device) {
    call(UIRequest::AppendDevice, nullptr, &device);
}

void UIClient::appendPreference(PreferenceRecord& preferences) {
    call(UIRequest::AppendPreference, nullptr, &preferences);
}

void UIClient::replaceDeviceEntry(DeviceRecord& device) {
    call(UIRequest::ReplaceDeviceEntry, nullptr, &device);
}

void UIClient::replacePreferenceEntry(PreferenceRecord& preferences) {
    call(UIRequest::ReplacePreferenceEntry, nullptr, &preferences);
}

void UIClient::dropDeviceEntry(DeviceRecord& device) {
    call(UIRequest::DropDeviceEntry, nullptr, &device);
}

void UIClient::setDeviceStatus(uint32_t address, int32_t state) {
    int32_t key = int32_t(address);
    call(UIRequest::SetDeviceStatus, &key, &state);
}

void UIClient::setProgress(int32_t index, int32_t percent) {
    call(UIRequest::SetProgress, &index, &percent);
}

DiscoveryRecord UIClient::discoveryRequest() {
    // Without a UI, the zero-initialised request comes back unchanged.
    DiscoveryRecord request{};
    call(UIRequest::GetDiscoveryRequest, nullptr, &request);
    return request;
}

void UIClient::addDiscoveredDevice(DiscoveryRecord& reply) {
    call(UIRequest::AddDiscoveredDevice, nullptr, &reply);
}

void UIClient::discoveryFinished() {
    call(UIRequest::DiscoveryFinished, nullptr);
}

std::optional<RegistrationRecord> UIClient::registrationRequest() {
    RegistrationRecord request{};
    // The result starts at 0, which would pass the test below, so the false return for a missing
    // UI has to be checked first; any non-zero result means the wizard has no request ready.
    int32_t result = 0;
    if (!call(UIRequest::GetRegistrationRequest, &result, &request) || result != 0)
        return std::nullopt;
    return request;
}

void UIClient::registrationResult(int32_t result) {
    call(UIRequest::RegistrationResult, &result);
}

// Callers loop on this until it returns false, draining one record per call.
bool UIClient::popAddedDevice(DeviceRecord& out) {
    return pop(UIRequest::PopAddedDevice, &out);
}

bool UIClient::popRemovedDevice(DeviceRecord& out) {
    return pop(UIRequest::PopRemovedDevice, &out);
}

bool UIClient::popChangedDevice(DeviceRecord& out) {
    return pop(UIRequest::PopChangedDevice, &out);
}

bool UIClient::popChangedPreference(PreferenceRecord& out) {
    return pop(UIRequest::PopChangedPreference, &out);
}

}  // namespace pellux
