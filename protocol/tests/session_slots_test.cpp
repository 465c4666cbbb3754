#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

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

// A block fills `length` bytes of the data field: those and the header are what a pop hands
// over; the rest of the caller's record is left as it was. A length past the field (never
// produced by the parser) copies no more than the record.
TEST(RecordQueue, ScanDataCopiesTheUsedBytes) {
    struct Case {
        uint32_t length;
        size_t copied;  // data bytes that reach the caller
    };
    for (const Case& c :
         {Case{0, 0}, Case{1, 1}, Case{30000, 30000}, Case{kScanDataMax, kScanDataMax},
          Case{kScanDataMax + 1, kScanDataMax}, Case{0xFFFFFFFF, kScanDataMax}}) {
        SCOPED_TRACE(c.length);
        RecordQueue<ScanDataRecord> q;
        auto in = std::make_unique<ScanDataRecord>();
        in->progress = 42;
        in->blockFlags = 0x80;
        in->blockId = 7;
        in->length = c.length;
        for (size_t i = 0; i < kScanDataMax; ++i)
            in->data[i] = uint8_t(i * 7 + 1);
        q.push(*in);
        auto out = std::make_unique_for_overwrite<ScanDataRecord>();
        std::memset(out.get(), 0xAA, sizeof *out);
        EXPECT_EQ(q.pop(out.get()), 0);
        EXPECT_EQ(out->progress, 42);
        EXPECT_EQ(out->blockFlags, 0x80);
        EXPECT_EQ(out->blockId, 7);
        EXPECT_EQ(out->length, c.length);
        EXPECT_EQ(std::memcmp(out->data, in->data, c.copied), 0);
        for (size_t i = c.copied; i < kScanDataMax; ++i)
            ASSERT_EQ(out->data[i], 0xAA) << i;
    }
}

// A popped record's storage serves the next push: blocks of every length, several queued at
// once, come out in order with their own bytes, never those of a block before them.
TEST(RecordQueue, ReusedStorageHandsOverEachBlockAsItCame) {
    RecordQueue<ScanDataRecord> q;
    auto block = [](uint16_t id, uint32_t length) {
        auto r = std::make_unique<ScanDataRecord>();
        r->blockId = id;
        r->length = length;
        std::memset(r->data, id, length);
        return r;
    };
    auto out = std::make_unique_for_overwrite<ScanDataRecord>();
    auto expect = [&](uint16_t id, uint32_t length) {
        std::memset(out.get(), 0, sizeof *out);
        ASSERT_GE(q.pop(out.get()), 0);
        EXPECT_EQ(out->blockId, id);
        EXPECT_EQ(out->length, length);
        for (uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(out->data[i], uint8_t(id)) << id << " " << i;
        EXPECT_EQ(out->data[length], 0) << id;  // nothing of a longer block before it
    };
    q.push(*block(1, 70000));
    expect(1, 70000);
    q.push(*block(2, 100));  // into block 1's storage
    q.push(*block(3, 50000));
    expect(2, 100);
    q.push(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(block(4, 10).get()),
                                    offsetof(ScanDataRecord, data) + 10),
           {});
    expect(3, 50000);
    expect(4, 10);
    EXPECT_EQ(q.pop(out.get()), -1);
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
