#include <cstring>

#include <gtest/gtest.h>

#include "protocol/record_queue.h"
#include "protocol/session_slots.h"

namespace pellux {
namespace {

TEST(RecordQueue, PopsOldestFirstWithCountOfWhatIsLeft) {
    RecordQueue<DeviceStatusRecord> q;
    q.push(DeviceStatusRecord{1, 0, 0, 0, 0});
    q.push(DeviceStatusRecord{2, 0, 0, 0, 0});
    DeviceStatusRecord out{};
    EXPECT_EQ(q.pop(&out), 1);
    EXPECT_EQ(out.pelluxBusy, 1);
    EXPECT_EQ(q.pop(&out), 0);
    EXPECT_EQ(out.pelluxBusy, 2);
    // Empty: -1 and the buffer stays as it was.
    DeviceStatusRecord untouched{9, 9, 9, 9, 9};
    EXPECT_EQ(q.pop(&untouched), -1);
    EXPECT_EQ(std::memcmp(&untouched, "\x09\x09\x09\x09\x09", 5), 0);
}

TEST(RecordQueue, KeepsWholeScanDataRecords) {
    RecordQueue<ScanDataRecord> q;
    auto in = std::make_unique<ScanDataRecord>();
    std::memset(in.get(), 0, sizeof *in);
    in->blockId = 0x1234;
    in->length = kScanDataMax;
    in->data[kScanDataMax - 1] = 0xEE;
    q.push(*in);
    auto out = std::make_unique<ScanDataRecord>();
    EXPECT_EQ(q.pop(out.get()), 0);
    EXPECT_EQ(std::memcmp(in.get(), out.get(), sizeof *in), 0);
}

TEST(SessionSlots, AllocateReplacesTheSameScannersQueues) {
    SessionSlots slots;
    QueueSet* first = slots.allocate(0xC0000265);
    ASSERT_NE(first, nullptr);
    first->status.push(DeviceStatusRecord{1, 1, 1, 1, 1});
    first->scanData.push(ScanDataRecord{});
    QueueSet* again = slots.allocate(0xC0000265);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->status.empty());
    EXPECT_TRUE(again->scanData.empty());
    EXPECT_EQ(slots.used(), 1);
    EXPECT_EQ(slots.find(0xC0000265), again);
}

TEST(SessionSlots, ThirtyTwoScannersFillEverySlot) {
    SessionSlots slots;
    for (uint32_t i = 1; i <= 32; ++i)
        ASSERT_NE(slots.allocate(0x0A000000 + i), nullptr) << i;
    EXPECT_EQ(slots.allocate(0x0A000000 + 33), nullptr);
    EXPECT_EQ(slots.find(0x0A000000 + 33), nullptr);
    EXPECT_EQ(slots.used(), 32);
    // Freeing one makes room for the next, in the lowest free slot.
    slots.free(0x0A000000 + 5);
    EXPECT_NE(slots.allocate(0x0A000000 + 33), nullptr);
    EXPECT_EQ(slots.find(0x0A000000 + 5), nullptr);
    // A scanner that already has a slot gets a fresh one even when all are taken.
    EXPECT_NE(slots.allocate(0x0A000000 + 1), nullptr);
    slots.freeAll();
    EXPECT_EQ(slots.used(), 0);
}

TEST(SessionSlots, AddressZeroNeverOwnsASlot) {
    SessionSlots slots;
    EXPECT_EQ(slots.allocate(0), nullptr);
    EXPECT_EQ(slots.find(0), nullptr);
    EXPECT_EQ(slots.used(), 0);
}

}  // namespace
}  // namespace pellux
