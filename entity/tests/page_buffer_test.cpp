#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include <gtest/gtest.h>

#include "entity/page_buffer.h"

namespace pellux {
namespace {

// Whether the whole buffer reads as zero for a page that has written nothing.
bool allZero(PageBuffer& b) {
    const std::span<const uint8_t> bytes = b.read(b.size(), 0);
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0; });
}

TEST(PageBuffer, EveryPageStartsZeroedWhateverTheLastOneHeld) {
    // Below and above the size from which buffers are mapped from the system.
    for (size_t size : {size_t(100), size_t(3) << 20}) {
        PageBuffer b;
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(b.allocate(size));
            ASSERT_EQ(b.size(), size);
            EXPECT_TRUE(allZero(b)) << size << " page " << page;
            for (size_t i = 0; i < size; i += 4093)
                b.data()[i] = 0xAB;
            b.data()[size - 1] = 0xCD;
        }
    }
}

// The pages of a job: a mapped buffer of the same size is kept, and whatever the last page
// wrote below the given extent reads as zero again; any other size starts afresh.
TEST(PageBuffer, ReusedBufferIsZeroWhereTheLastPageWrote) {
    constexpr size_t kBig = size_t(3) << 20;  // mapped from the system
    struct Case {
        size_t first, written, second;
        bool kept;
    };
    for (const Case& c :
         {Case{kBig, 0, kBig, true}, Case{kBig, 12345, kBig, true}, Case{kBig, kBig, kBig, true},
          Case{kBig, kBig + 99, kBig, true}, Case{kBig, 5000, kBig + 4096, false},
          Case{100, 50, 100, false}, Case{100, 50, kBig, false}}) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.written << " " << c.second);
        PageBuffer b;
        ASSERT_TRUE(b.allocate(c.first));
        const uint8_t* before = b.data();
        const size_t end = std::min(c.written, c.first);
        for (size_t i = 0; i < end; i += 511)
            b.data()[i] = 0xAB;
        if (end > 0)
            b.data()[end - 1] = 0xCD;
        ASSERT_TRUE(b.reuse(c.second, c.written));
        ASSERT_EQ(b.size(), c.second);
        if (c.kept) {
            EXPECT_EQ(b.data(), before);
        }
        EXPECT_TRUE(allZero(b));
    }
}

// A kept buffer is not cleared when the next page starts: the new page's reader gets what the
// page wrote and zeros beyond it, never an earlier page's bytes, for every mix of a long and a
// short page and however much of the buffer is read.
TEST(PageBuffer, ReadShowsThePagesOwnBytesAndZerosBeyondThem) {
    constexpr size_t kBig = size_t(2) << 20;
    struct Case {
        size_t earlier, received, n;
    };
    for (const Case& c :
         {Case{300000, 1000, 300000}, Case{300000, 1000, kBig}, Case{300000, 1000, 200000},
          Case{300000, 1000, 500}, Case{1000, 300000, kBig}, Case{300000, 300000, kBig},
          Case{kBig, 0, kBig}, Case{300000, 0, 100}}) {
        SCOPED_TRACE(testing::Message() << c.earlier << " " << c.received << " " << c.n);
        PageBuffer b;
        ASSERT_TRUE(b.allocate(kBig));
        std::fill(b.data(), b.data() + c.earlier, uint8_t(0xAB));
        ASSERT_TRUE(b.reuse(kBig, c.earlier));
        std::fill(b.data(), b.data() + c.received, uint8_t(0x5C));
        // Read twice: zeroing once must not make the second read show anything else.
        for (int pass = 0; pass < 2; ++pass) {
            const std::span<const uint8_t> bytes = b.read(c.n, c.received);
            ASSERT_EQ(bytes.size(), std::min(c.n, kBig));
            const size_t own = std::min(c.received, bytes.size());
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + long(own),
                                    [](uint8_t v) { return v == 0x5C; }));
            EXPECT_TRUE(std::all_of(bytes.begin() + long(own), bytes.end(),
                                    [](uint8_t v) { return v == 0; }));
        }
        // The next page, shorter still, sees neither of the two.
        ASSERT_TRUE(b.reuse(kBig, c.received));
        EXPECT_TRUE(allZero(b));
    }
}

TEST(PageBuffer, ImpossibleSizeLeavesNoBuffer) {
    PageBuffer b;
    ASSERT_TRUE(b.allocate(64));
    EXPECT_FALSE(b.allocate(std::numeric_limits<size_t>::max() / 2));
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_TRUE(b.allocate(0));
    EXPECT_EQ(b.size(), 0u);
}

}  // namespace
}  // namespace pellux
