#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/records.h"
#include "protocol/record_queue.h"

namespace pellux {

// The nine per-scanner queues of one session slot.
struct QueueSet {
    RecordQueue<DocumentStartRecord> documentStarts;
    RecordQueue<ScanDataRecord> scanData;
    RecordQueue<TimeoutValue> timeouts;
    RecordQueue<DeviceStatusRecord> status;
    RecordQueue<SubscribeResult> subscribeResults;
    RecordQueue<LocationRecord> locations;
    RecordQueue<FirmwareVersionRecord> firmwareVersions;
    RecordQueue<PageRecord> pages;
    RecordQueue<ApplicationNameRecord> applicationNames;
};

// 32 slots, each bound to one scanner address (0 = free). The slot index means nothing;
// lookups go by address in index order.
class SessionSlots {
public:
    static constexpr int kSlotCount = 32;

    // Frees any slot of that address, then takes the lowest free slot with new, empty queues.
    // Returns null when all slots are in use (nothing is allocated then).
    QueueSet* allocate(uint32_t address);
    // Discards the slot's queues with everything still queued and marks it free.
    void free(uint32_t address);
    void freeAll();
    QueueSet* find(uint32_t address);
    int used() const;

private:
    struct Slot {
        uint32_t address = 0;
        std::unique_ptr<QueueSet> queues;
    };
    std::array<Slot, kSlotCount> m_slots;
};

}  // namespace pellux
