/*
 * Checks the Md5 digest functions against known digests, against the system md5sum tool for
 * awkward lengths and piecewise input, and checks the pin text and pin digest helpers. md5sumOf
 * writes the bytes to a temporary file, so arbitrary binary input reaches md5sum.
 */
#include "protocol/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pellux {
namespace {

// Digest of `input` as md5sum prints it; the input goes through a temporary file so that
// arbitrary bytes survive.
std::string md5sumOf(const std::string& input) {
    // mkstemp replaces the XXXXXX with a unique name. The file is written in binary, and only the
    // first 32 characters of md5sum's output, the hex digest before the file name, are kept.
    char path[] = "/tmp/pellux-md5-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "wb");
    fwrite(input.data(), 1, input.size(), file);
    fclose(file);
    std::string command = std::string("md5sum ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char line[128] = {};
    if (pipe != nullptr) {
        if (fgets(line, sizeof line, pipe) == nullptr)
            line[0] = 0;
        pclose(pipe);
    }
    std::remove(path);
    return std::string(line).substr(0, 32);
}

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* input;
        const char* digest;
    } kSuite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& entry : kSuite)
        EXPECT_EQ(md5Hex(entry.input), entry.digest) << '"' << entry.input << '"';
}

// Lengths around the padding boundaries (55/56 bytes, one and two blocks) and inputs fed in
// uneven pieces must give what md5sum gives for the whole input.
TEST(Md5, MatchesMd5sumAcrossBlockBoundariesAndPieces) {
    // The lengths sit around the 55/56-byte padding limit and the 64-byte block size. Each byte is
    // (i*131+7)&0xFF, giving non-text input.
    for (size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4099u}) {
        std::string input(length, '\0');
        for (size_t i = 0; i < length; ++i)
            input[i] = char((i * 131 + 7) & 0xFF);
        std::string expected = md5sumOf(input);
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(md5Hex(input), expected) << "length " << length;

        Md5 pieces;
        // Piece sizes grow as 1, 3, 7, 15 and so on, capped at what remains. For length 65 they
        // are 1, 3, 7, 15, 31 and then 8.
        for (size_t at = 0, step = 1; at < length; at += step, step = step * 2 + 1)
            pieces.update(input.data() + at, std::min(step, length - at));
        Md5Digest digest = pieces.finish();
        EXPECT_EQ(digest, md5(input.data(), input.size())) << "length " << length;
    }
}

// pinText pads to at least four digits, and longer values print in full up to 4294967295.
// pinDigestText must equal md5sum of that text, in lowercase hex.
TEST(Md5, PinTextAndDigestMatchMd5sum) {
    const struct {
        uint32_t pin;
        const char* text;
    } kPins[] = {
        {0, "0000"},    {7, "0007"},    {42, "0042"},     {999, "0999"},
        {1000, "1000"}, {9999, "9999"}, {12345, "12345"}, {4294967295u, "4294967295"},
    };
    for (const auto& entry : kPins) {
        EXPECT_EQ(pinText(entry.pin), entry.text);
        std::string digest = pinDigestText(entry.pin);
        EXPECT_EQ(digest, md5sumOf(entry.text)) << entry.text;
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

}  // namespace
}  // namespace pellux
