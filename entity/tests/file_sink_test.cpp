#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entity/file_sink.h"
#include "writer_test_support.h"

namespace pellux {
namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// Small pieces are gathered, page data goes out straight after them: whatever the mix of
// sizes, the file holds every byte in the order written, and the position counts them.
TEST(FileSink, EveryMixOfSmallAndLargeWritesLandsInOrder) {
    const std::vector<std::vector<size_t>> kSequences = {
        {10, 30000, 200, 30000, 4},   // G4 pages with their directories between
        {4095, 4096, 4097},           // around the size that goes out directly
        {70000, 1, 65535, 65536, 3},  // beyond the gathering buffer
        {60000, 6000, 60000},         // gathered pieces that overflow the buffer
        {500000},                     // one colour page
        {},
    };
    testing::TempDir dir;
    for (const auto& sizes : kSequences) {
        const std::string path = dir.path() + "/out.bin";
        FileSink sink;
        ASSERT_TRUE(sink.open(path));
        std::vector<uint8_t> expected;
        uint8_t seed = 1;
        for (size_t n : sizes) {
            const auto piece = bytes(n, seed++);
            sink.write(piece.data(), piece.size());
            expected.insert(expected.end(), piece.begin(), piece.end());
            EXPECT_EQ(sink.size(), expected.size());
        }
        ASSERT_TRUE(sink.close());
        EXPECT_EQ(testing::readBytes(path), expected);
    }
}

// A full disk: the first failure sticks with its reason, whether it came with gathered pieces
// or with page data, and close reports the file as not whole.
TEST(FileSink, AFailedWriteSticksAndIsReported) {
    for (size_t first : {size_t(100), size_t(30000)}) {
        SCOPED_TRACE(first);
        FileSink sink;
        ASSERT_TRUE(sink.open("/dev/full"));
        const auto piece = bytes(first, 3);
        sink.write(piece.data(), piece.size());
        const auto page = bytes(30000, 9);
        sink.write(page.data(), page.size());
        EXPECT_TRUE(sink.failed());
        EXPECT_EQ(sink.error(), ENOSPC);
        EXPECT_EQ(sink.size(), first + 30000);
        EXPECT_FALSE(sink.close());
    }
}

}  // namespace
}  // namespace pellux
