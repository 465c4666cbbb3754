#pragma once

#include <cstdint>

#include "common/records.h"

namespace pellux {

// What a status reply or trap means for a device.
struct StatusDecision {
    DeviceState state;
    // The scanning guard restarts with 10 s so that a stalled session ends soon.
    bool shortenGuard;
};

// The first matching row of the status table. The pause byte is not consulted.
StatusDecision decideStatus(const DeviceStatusRecord& status, DeviceState stored,
                            bool scanGuardRunning);

}  // namespace pellux
