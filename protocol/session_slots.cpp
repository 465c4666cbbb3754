/*
 * Binds scanner addresses to a fixed array of slots, each owning one heap-allocated QueueSet;
 * allocate, free and find all scan the array by address, and address 0 marks a slot as free.
 */
#include "session_slots.h"

namespace pellux {

QueueSet* SessionSlots::allocate(uint32_t address) {
    // Freeing first means a repeated allocate for the same address discards the old queues with
    // their records and returns fresh ones, so one address never holds two slots.
    free(address);
    // Address 0 marks a free slot, so it can never own one.
    if (address == 0)
        return nullptr;
    // The lowest free index wins, so a hole left by free is reused before any higher slot.
    for (Slot& slot : m_slots) {
        if (slot.address == 0) {
            slot.address = address;
            slot.queues = std::make_unique<QueueSet>();
            return slot.queues.get();
        }
    }
    return nullptr;
}

void SessionSlots::free(uint32_t address) {
    for (Slot& slot : m_slots) {
        if (slot.address != 0 && slot.address == address) {
            slot.address = 0;
            slot.queues.reset();
            return;
        }
    }
}

void SessionSlots::freeAll() {
    for (Slot& slot : m_slots) {
        slot.address = 0;
        slot.queues.reset();
    }
}

QueueSet* SessionSlots::find(uint32_t address) {
    // Free slots also carry address 0 and would otherwise match here.
    if (address == 0)
        return nullptr;
    for (Slot& slot : m_slots) {
        if (slot.address == address)
            return slot.queues.get();
    }
    return nullptr;
}

int SessionSlots::used() const {
    int n = 0;
    for (const Slot& slot : m_slots)
        n += slot.address != 0 ? 1 : 0;
    return n;
}

}  // namespace pellux
