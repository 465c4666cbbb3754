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
