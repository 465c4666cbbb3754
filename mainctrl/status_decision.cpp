/*
 * Maps one status reply to a device state and to whether the scanning guard should be shortened.
 * The error code is checked first, then the two busy bytes, then the idle byte. A stored log-in or
 * scanning state counts as an open session throughout.
 */
#include "status_decision.h"

namespace pellux {

namespace {
bool inSession(DeviceState s) {
    return s == DeviceState::LogIn || s == DeviceState::Scanning;
}
}  // namespace

StatusDecision decideStatus(const DeviceStatusRecord& status, DeviceState stored,
                            bool scanGuardRunning) {
    // Any non-zero error code ends the decision here, and the guard is shortened only when a
    // session is open.
    switch (status.scannerError) {
        case 0:
            break;
        case 1:
            return {DeviceState::PaperJam, inSession(stored)};
        case 2:
            return {DeviceState::Error, inSession(stored)};
        default:
            return {DeviceState::Unknown, inSession(stored)};
    }
    // Busy during an open session keeps the stored session state, so a running scan is not shown
    // as busy.
    if (status.pelluxBusy != 0 || status.scannerBusy != 0)
        return {inSession(stored) ? stored : DeviceState::Busy, false};
    if (status.scannerIdle != 0) {
        // Idle while a session is guarded: the scanner may have dropped it; check back soon.
        if (scanGuardRunning)
            return {DeviceState::Unknown, true};
        return {DeviceState::Online, false};
    }
    return {DeviceState::Unknown, false};
}

}  // namespace pellux
