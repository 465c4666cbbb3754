#include <algorithm>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "entity/page_buffer.h"

namespace pellux {
namespace {

bool allZero(const PageBuffer& b) {
    for (size_t i = 0; i < b.size(); ++i)
        if (b.data()[i] != 0)
            return false;
    return true;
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
