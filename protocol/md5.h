#pragma once

// MD5 message digest (RFC 1321). Scanners that ask for a hashed PIN compare this digest of the
// PIN text, so the algorithm must match the RFC bit for bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellux {

using Md5Digest = std::array<uint8_t, 16>;

// Incremental digest: feed any number of pieces, then finish once.
class Md5 {
public:
    Md5();
    void update(const void* data, size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    Md5Digest finish();

private:
    void transform(const uint8_t* block);

    std::array<uint32_t, 4> m_state;
    uint64_t m_bitCount = 0;
    std::array<uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
};

Md5Digest md5(const void* data, size_t size);

// The digest as 32 lower-case hexadecimal characters, two per byte.
std::string md5Hex(const void* data, size_t size);
std::string md5Hex(std::string_view text);

// The PIN as decimal text with leading zeros up to four digits ("0007", "0042", "12345").
std::string pinText(uint32_t pin);

// The 32-character digest text a scanner in PIN mode 1 expects instead of the PIN.
std::string pinDigestText(uint32_t pin);

}  // namespace pellux
