#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/message_format.h"

namespace pellux {

// Writes one message into a caller's buffer: header first, then elements in order. Every
// write is bounds-checked; once something does not fit, the writer stops writing and finish()
// reports the failure, so a short buffer can never be overrun.
class MessageWriter {
public:
    MessageWriter(std::span<uint8_t> out, MessageClass messageClass);

    // One element: tag, 16-bit big-endian length, content.
    void element(uint8_t tag, std::span<const uint8_t> content);
    // Bytes without element framing (the scan data block).
    void raw(std::span<const uint8_t> bytes);

    void name(Group group, std::string_view name);
    void byteAttribute(Group group, std::string_view name, uint8_t value);
    void unsigned16Attribute(Group group, std::string_view name, uint16_t value);
    void statusAttribute(Group group, std::string_view name, int32_t value);
    void integerAttribute(Group group, std::string_view name, uint32_t value);
    void coordinateAttribute(Group group, std::string_view name, float millimetres);
    // The address in host form (a.b.c.d = a*2^24 + ...), sent a, b, c, d.
    void addressAttribute(Group group, std::string_view name, uint32_t address);
    void octetsAttribute(Group group, std::string_view name, std::span<const uint8_t> value);
    void utf16Attribute(Group group, std::string_view name, std::span<const uint8_t> utf16le);

    // Stores the body length in the header and returns the total length, or nothing when the
    // message did not fit.
    std::optional<size_t> finish();

private:
    bool reserve(size_t count);
    void valueElement(ValueTag tag, std::span<const uint8_t> content);

    std::span<uint8_t> m_out;
    size_t m_position = 0;
    bool m_overflow = false;
};

}  // namespace pellux
