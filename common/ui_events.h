#pragma once

#include <cstdint>

namespace pellux {

// Events the user-interface component fires: UIEventService(nID, dwIP); the main control
// receives them as message 0x502 with wParam = ID and lParam = dwIP.
enum class UIEvent : int32_t {
    DiscoveryStart = 1,
    DiscoveryAnswered = 2,
    DeviceAdded = 3,
    DeviceRemoved = 4,
    DeviceChanged = 5,
    PreferenceChanged = 6,
    RegisterRequested = 7,
    RefreshRequested = 8,
    TerminateScan = 9,
};

}  // namespace pellux
