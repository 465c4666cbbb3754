/*
 * Builds one message in a caller's buffer: the constructor writes the header, each attribute call
 * appends a name element and then a value element, and finish() fills in the body length. The
 * buffer, the position and the overflow flag are shared by every write. Once a write does not fit,
 * the flag stays set, every later write is skipped and finish() returns nothing. Calls must run in
 * the order constructor, elements or raw, then finish.
 */
#include "protocol/message_writer.h"

#include <bit>
#include <cstring>
#include <limits>

namespace pellux {

// A buffer shorter than the header sets overflow and leaves the buffer untouched, so finish()
// never writes into it.
MessageWriter::MessageWriter(std::span<uint8_t> out, MessageClass messageClass) : m_out(out) {
    if (!reserve(kHeaderSize))
        return;
    m_out[0] = kHeaderByte0;
    m_out[1] = kHeaderByte1;
    m_out[kClassOffset] = uint8_t(messageClass);
    m_out[3] = kHeaderByte3;
    m_position = kHeaderSize;
}

bool MessageWriter::reserve(size_t count) {
    // Comparing against the room left rather than adding to the position cannot wrap, because the
    // position never passes the buffer size.
    if (m_overflow || count > m_out.size() - m_position) {
        m_overflow = true;
        return false;
    }
    return true;
}

void MessageWriter::element(uint8_t tag, std::span<const uint8_t> content) {
    // The length field has 16 bits, so content of 70000 bytes could not be described and fails the
    // whole message.
    if (content.size() > std::numeric_limits<uint16_t>::max()) {
        m_overflow = true;
        return;
    }
    if (!reserve(kElementHeaderSize + content.size()))
        return;
    uint8_t* at = m_out.data() + m_position;
    at[0] = tag;
    // The length is big-endian; 300 bytes is written as 0x01, 0x2C.
    at[1] = uint8_t(content.size() >> 8);
    at[2] = uint8_t(content.size());
    // An empty span may carry a null pointer, so it is not passed to memcpy.
    if (!content.empty())
        std::memcpy(at + kElementHeaderSize, content.data(), content.size());
    m_position += kElementHeaderSize + content.size();
}

void MessageWriter::raw(std::span<const uint8_t> bytes) {
    if (!reserve(bytes.size()))
        return;
    if (!bytes.empty())
        std::memcpy(m_out.data() + m_position, bytes.data(), bytes.size());
    m_position += bytes.size();
}

void MessageWriter::name(Group group, std::string_view name) {
    // The group's value is the tag, and the name's bytes are sent without a terminator.
    element(uint8_t(group), {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
}

void MessageWriter::valueElement(ValueTag tag, std::span<const uint8_t> content) {
    element(uint8_t(tag), content);
}

void MessageWriter::byteAttribute(Group group, std::string_view attribute, uint8_t value) {
    name(group, attribute);
    valueElement(ValueTag::Byte, {&value, 1});
}

void MessageWriter::unsigned16Attribute(Group group, std::string_view attribute, uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    name(group, attribute);
    valueElement(ValueTag::Unsigned16, bytes);
}

void MessageWriter::statusAttribute(Group group, std::string_view attribute, int32_t value) {
    uint8_t bytes[4];
    // The cast keeps the two's-complement bits, so -1 is sent as FF FF FF FF.
    putBigEndian32(bytes, uint32_t(value));
    name(group, attribute);
    valueElement(ValueTag::Status, bytes);
}

void MessageWriter::integerAttribute(Group group, std::string_view attribute, uint32_t value) {
    uint8_t bytes[4];
    putBigEndian32(bytes, value);
    name(group, attribute);
    valueElement(ValueTag::Integer, bytes);
}

void MessageWriter::coordinateAttribute(Group group, std::string_view attribute,
                                        float millimetres) {
    uint8_t bytes[4];
    // The float's bit pattern is sent big-endian, so 1.0f becomes 3F 80 00 00.
    putBigEndian32(bytes, std::bit_cast<uint32_t>(millimetres));
    name(group, attribute);
    valueElement(ValueTag::Coordinate, bytes);
}

void MessageWriter::addressAttribute(Group group, std::string_view attribute, uint32_t address) {
    uint8_t bytes[4];
    putBigEndian32(bytes, address);
    name(group, attribute);
    valueElement(ValueTag::Address, bytes);
}

void MessageWriter::octetsAttribute(Group group, std::string_view attribute,
                                    std::span<const uint8_t> value) {
    name(group, attribute);
    valueElement(ValueTag::Octets, value);
}

void MessageWriter::utf16Attribute(Group group, std::string_view attribute,
                                   std::span<const uint8_t> utf16le) {
    name(group, attribute);
    valueElement(ValueTag::Utf16, utf16le);
}

std::optional<size_t> MessageWriter::finish() {
    if (m_overflow)
        return std::nullopt;
    // The header is not counted in the body length. The header is always present here, because
    // overflow would have been set if it did not fit.
    putBigEndian32(m_out.data() + kBodyLengthOffset, uint32_t(m_position - kHeaderSize));
    return m_position;
}

}  // namespace pellux
