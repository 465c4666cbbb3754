#pragma once

#include <cstdint>

#include "common/ui_events.h"

namespace pellux {

// Window command numbers sent synchronously inside the component. The frame handles its own,
// then offers the rest to the view and then to the document.
enum class UICommand : uint32_t {
    AddDevice = 32770,
    RemoveDevice = 32771,
    Property = 32773,
    Preference = 32776,
    About = 32778,
    TerminateScanning = 32779,
    CloseFrame = 34048,
    LayoutControls = 34049,
    RefreshInfoText = 34050,
    ShowStatusBalloon = 34051,
    AlreadyRegistered = 34112,
    StartDiscovery = 34144,
    RequestRegistration = 34176,
    ApplyProperties = 34208,
    Exit = 57665,
    Help = 57670,
};

// Requests 27 and 28 are read by the component's own views; the main control does not use them.
enum class UIReadRequest : int32_t {
    ReadPreferenceEntry = 27,
    ReadDeviceEntry = 28,
};

}  // namespace pellux
