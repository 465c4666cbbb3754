/*
 * Turns each request number of the four request enums into its enumerator's name as a fixed string
 * for logs and test records. Each overload is a switch with one case per enumerator and no
 * default, so a value cast from an integer that matches no enumerator falls out of the switch to a
 * null return. The returned strings are literals with static storage, so callers never free them
 * and may keep them, but anything that prints a result has to allow for null first.
 */
#include "requests.h"

namespace pellux {
// Names are not unique across the enums: ShowAbout, AddDevice, AddDeviceAtAddress, GetDeviceCount
// and Shutdown also appear in other enums with other numbers, so a log line needs the enum kind as
// well as the name to identify a request.
const char* requestName(MainCtrlRequest r) {
    // Each case returns directly, so no case falls through into the next one's name.
    switch (r) {
        case MainCtrlRequest::ShowDeviceWindow:
            return "ShowDeviceWindow";
        case MainCtrlRequest::HideDeviceWindow:
            return "HideDeviceWindow";
        case MainCtrlRequest::ShowAbout:
            return "ShowAbout";
        case MainCtrlRequest::AddDevice:
            return "AddDevice";
        case MainCtrlRequest::AddDeviceAtAddress:
            return "AddDeviceAtAddress";
        case MainCtrlRequest::GetDeviceCount:
            return "GetDeviceCount";
        case MainCtrlRequest::Shutdown:
            return "Shutdown";
    }
    // Reached for a number outside the enumerators, for example MainCtrlRequest(0) or
    // MainCtrlRequest(8), since the values run from 1 to 7.
    return nullptr;
}

// The numbers jump from SendClientPref at 7 to SendGetStatus at 18, so a ProtocolRequest cast from
// any of 8 to 17 has no case here.
const char* requestName(ProtocolRequest r) {
    switch (r) {
        case ProtocolRequest::SendDiscovery:
            return "SendDiscovery";
        case ProtocolRequest::SendSubscribe:
            return "SendSubscribe";
        case ProtocolRequest::SendGetTimeout:
            return "SendGetTimeout";
        case ProtocolRequest::SendUnsubscribe:
            return "SendUnsubscribe";
        case ProtocolRequest::SendFindDevice:
            return "SendFindDevice";
        case ProtocolRequest::ConnectScanner:
            return "ConnectScanner";
        case ProtocolRequest::SendClientPref:
            return "SendClientPref";
        case ProtocolRequest::SendGetStatus:
            return "SendGetStatus";
        case ProtocolRequest::PopDiscovery:
            return "PopDiscovery";
        case ProtocolRequest::PopDocumentStart:
            return "PopDocumentStart";
        case ProtocolRequest::PopScanData:
            return "PopScanData";
        case ProtocolRequest::PopPage:
            return "PopPage";
        case ProtocolRequest::PopTimeout:
            return "PopTimeout";
        case ProtocolRequest::PopStatus:
            return "PopStatus";
        case ProtocolRequest::PopSubscribeResult:
            return "PopSubscribeResult";
        case ProtocolRequest::PopLocation:
            return "PopLocation";
        case ProtocolRequest::PopFirmwareVersion:
            return "PopFirmwareVersion";
        case ProtocolRequest::PopDeviceId:
            return "PopDeviceId";
        case ProtocolRequest::PopApplicationName:
            return "PopApplicationName";
        case ProtocolRequest::CloseSession:
            return "CloseSession";
        case ProtocolRequest::CloseConnection:
            return "CloseConnection";
        case ProtocolRequest::ShutdownNetwork:
            return "ShutdownNetwork";
        case ProtocolRequest::ReopenSockets:
            return "ReopenSockets";
    }
    // Null also for anything past ReopenSockets at 33.
    return nullptr;
}

// EntityRequest has no 14, and PopJobOutcome at 21 is numbered after Shutdown at 20 though it is
// listed before it here; case order in a switch does not affect which case matches.
const char* requestName(EntityRequest r) {
    switch (r) {
        case EntityRequest::GetPreferenceCount:
            return "GetPreferenceCount";
        case EntityRequest::GetPreference:
            return "GetPreference";
        case EntityRequest::GetDeviceCount:
            return "GetDeviceCount";
        case EntityRequest::GetDevice:
            return "GetDevice";
        case EntityRequest::FindDeviceByAddress:
            return "FindDeviceByAddress";
        case EntityRequest::FindDeviceByUid:
            return "FindDeviceByUid";
        case EntityRequest::SetDeviceState:
            return "SetDeviceState";
        case EntityRequest::GetPreferenceByAddress:
            return "GetPreferenceByAddress";
        case EntityRequest::GetPreferenceForDestination:
            return "GetPreferenceForDestination";
        case EntityRequest::AddDevice:
            return "AddDevice";
        case EntityRequest::UpdateDevice:
            return "UpdateDevice";
        case EntityRequest::UpdatePreference:
            return "UpdatePreference";
        case EntityRequest::RemoveDevice:
            return "RemoveDevice";
        case EntityRequest::StartJob:
            return "StartJob";
        case EntityRequest::StartPage:
            return "StartPage";
        case EntityRequest::SaveScanData:
            return "SaveScanData";
        case EntityRequest::EndPage:
            return "EndPage";
        case EntityRequest::EndJob:
            return "EndJob";
        case EntityRequest::PopJobOutcome:
            return "PopJobOutcome";
        case EntityRequest::Shutdown:
            return "Shutdown";
    }
    // Null for 14 and for any number outside 1 to 21.
    return nullptr;
}

// UIRequest skips 7 and 21, so UIRequest(7) returns null while DropDeviceEntry at 8 and
// SetDeviceStatus at 22 have names.
const char* requestName(UIRequest r) {
    switch (r) {
        case UIRequest::ClearPreferenceList:
            return "ClearPreferenceList";
        case UIRequest::AppendPreference:
            return "AppendPreference";
        case UIRequest::ClearDeviceList:
            return "ClearDeviceList";
        case UIRequest::AppendDevice:
            return "AppendDevice";
        case UIRequest::ReplacePreferenceEntry:
            return "ReplacePreferenceEntry";
        case UIRequest::ReplaceDeviceEntry:
            return "ReplaceDeviceEntry";
        case UIRequest::DropDeviceEntry:
            return "DropDeviceEntry";
        case UIRequest::ShowMainWindow:
            return "ShowMainWindow";
        case UIRequest::HideMainWindow:
            return "HideMainWindow";
        case UIRequest::ShowAbout:
            return "ShowAbout";
        case UIRequest::GetDiscoveryRequest:
            return "GetDiscoveryRequest";
        case UIRequest::PopAddedDevice:
            return "PopAddedDevice";
        case UIRequest::PopRemovedDevice:
            return "PopRemovedDevice";
        case UIRequest::PopChangedDevice:
            return "PopChangedDevice";
        case UIRequest::PopChangedPreference:
            return "PopChangedPreference";
        case UIRequest::GetRegistrationRequest:
            return "GetRegistrationRequest";
        case UIRequest::AddDiscoveredDevice:
            return "AddDiscoveredDevice";
        case UIRequest::DiscoveryFinished:
            return "DiscoveryFinished";
        case UIRequest::RegistrationResult:
            return "RegistrationResult";
        case UIRequest::SetDeviceStatus:
            return "SetDeviceStatus";
        case UIRequest::SetProgress:
            return "SetProgress";
        case UIRequest::ShowAddDevice:
            return "ShowAddDevice";
        case UIRequest::AddDeviceAtAddress:
            return "AddDeviceAtAddress";
        case UIRequest::ClearAll:
            return "ClearAll";
    }
    // Null for the two gaps and for anything outside 1 to 26.
    return nullptr;
}

}  // namespace pellux
