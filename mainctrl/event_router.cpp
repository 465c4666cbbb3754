#include "event_router.h"

#include "manager.h"

namespace pellux {

void EventRouter::onProtocolEvent(int32_t id, uint32_t /*address*/) {
    if (id < 1 || id > 25 || id == 18)
        return;
}

void EventRouter::onUIEvent(int32_t id, uint32_t /*address*/) {
    if (id < 1 || id > 9)
        return;
}

void EventRouter::onDeviceState(uint32_t /*address*/, int32_t /*state*/) {}

void EventRouter::onSchedulerTimeout(uint32_t /*message*/, uintptr_t /*wParam*/) {}

}  // namespace pellux
