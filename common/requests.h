#pragma once

#include <cstdint>

namespace pellux {

// Request numbers of the main control's entry.
enum class MainCtrlRequest : int32_t {
    ShowDeviceWindow = 1,
    HideDeviceWindow = 2,
    ShowAbout = 3,
    AddDevice = 4,
    AddDeviceAtAddress = 5,
    GetDeviceCount = 6,
    Shutdown = 7,
};

// Requests the main control sends to the protocol component.
enum class ProtocolRequest : int32_t {
    SendDiscovery = 1,
    SendSubscribe = 2,
    SendGetTimeout = 3,
    SendUnsubscribe = 4,
    SendFindDevice = 5,
    ConnectScanner = 6,
    SendClientPref = 7,
    SendGetStatus = 18,
    PopDiscovery = 19,
    PopDocumentStart = 20,
    PopScanData = 21,
    PopPage = 22,
    PopTimeout = 23,
    PopStatus = 24,
    PopSubscribeResult = 25,
    PopLocation = 26,
    PopFirmwareVersion = 27,
    PopDeviceId = 28,
    PopApplicationName = 29,
    CloseSession = 30,
    CloseConnection = 31,
    ShutdownNetwork = 32,
    ReopenSockets = 33,
};

enum class EntityRequest : int32_t {
    GetPreferenceCount = 1,
    GetPreference = 2,
    GetDeviceCount = 3,
    GetDevice = 4,
    FindDeviceByAddress = 5,
    FindDeviceByUid = 6,
    SetDeviceState = 7,
    GetPreferenceByAddress = 8,
    GetPreferenceForDestination = 9,
    AddDevice = 10,
    UpdateDevice = 11,
    UpdatePreference = 12,
    RemoveDevice = 13,
    StartJob = 15,
    StartPage = 16,
    SaveScanData = 17,
    EndPage = 18,
    EndJob = 19,
    Shutdown = 20,
    // After EndJob: pnRsvd in = the scanner's address, out = the device index or -1 when
    // there is no outcome; dwpData = JobOutcomeRecord* filled in. Each outcome is given once.
    PopJobOutcome = 21,
};

enum class UIRequest : int32_t {
    ClearPreferenceList = 1,
    AppendPreference = 2,
    ClearDeviceList = 3,
    AppendDevice = 4,
    ReplacePreferenceEntry = 5,
    ReplaceDeviceEntry = 6,
    DropDeviceEntry = 8,
    ShowMainWindow = 9,
    HideMainWindow = 10,
    ShowAbout = 11,
    GetDiscoveryRequest = 12,
    PopAddedDevice = 13,
    PopRemovedDevice = 14,
    PopChangedDevice = 15,
    PopChangedPreference = 16,
    GetRegistrationRequest = 17,
    AddDiscoveredDevice = 18,
    DiscoveryFinished = 19,
    RegistrationResult = 20,
    SetDeviceStatus = 22,
    SetProgress = 23,
    ShowAddDevice = 24,
    AddDeviceAtAddress = 25,
    ClearAll = 26,
};

// The request's name for logs and test records; null for a number outside the table.
const char* requestName(MainCtrlRequest r);
const char* requestName(ProtocolRequest r);
const char* requestName(EntityRequest r);
const char* requestName(UIRequest r);

constexpr int32_t id(MainCtrlRequest r) {
    return int32_t(r);
}
constexpr int32_t id(ProtocolRequest r) {
    return int32_t(r);
}
constexpr int32_t id(EntityRequest r) {
    return int32_t(r);
}
constexpr int32_t id(UIRequest r) {
    return int32_t(r);
}

}  // namespace pellux
