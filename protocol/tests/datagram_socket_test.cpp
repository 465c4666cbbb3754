/*
 * Table-driven check of DatagramSocket::headerValid on raw byte buffers: an eight-byte header
 * whose bytes 0 and 1 are fixed and whose last four bytes give, high byte first, the exact number
 * of body bytes that follow.
 */
#include <vector>

#include <gtest/gtest.h>

#include "protocol/datagram_socket.h"

namespace pellux {
namespace {

TEST(DatagramHeader, AcceptsOnlyExactLengthAndFixedBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // Bytes 2 and 3 may hold anything; the length must match exactly, so 0,0,0,3 needs three body
    // bytes. An announced length of 0xFFFFFFFF with no body, or fewer than eight bytes in all, is
    // rejected.
    const std::vector<Case> cases = {
        {"empty body", {0x03, 0x01, 0x04, 0x02, 0, 0, 0, 0}, true},
        {"three body bytes", {0x03, 0x01, 0x02, 0x02, 0, 0, 0, 3, 1, 2, 3}, true},
        {"class and byte 3 are not checked", {0x03, 0x01, 0x77, 0x00, 0, 0, 0, 1, 9}, true},
        {"length one too big", {0x03, 0x01, 0x04, 0x02, 0, 0, 0, 2, 9}, false},
        {"length one too small", {0x03, 0x01, 0x04, 0x02, 0, 0, 0, 0, 9}, false},
        {"byte 0 wrong", {0x02, 0x01, 0x04, 0x02, 0, 0, 0, 0}, false},
        {"byte 1 wrong", {0x03, 0x02, 0x04, 0x02, 0, 0, 0, 0}, false},
        {"shorter than a header", {0x03, 0x01, 0x04}, false},
        {"huge announced length", {0x03, 0x01, 0x04, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    // Each failing case reports its own description through the streamed message.
    for (const Case& c : cases)
        EXPECT_EQ(DatagramSocket::headerValid(c.bytes.data(), c.bytes.size()), c.accepted)
            << c.what;
}

}  // namespace
}  // namespace pellux
