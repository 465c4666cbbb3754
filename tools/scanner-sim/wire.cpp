/*
 * Builds and parses scanner messages. The free helpers turn numbers and text into big-endian byte
 * runs. MessageWriter lays down the fixed header, appends attribute elements and optional raw
 * bytes, and patches the body length in finish(). readMessage checks the header and splits the
 * body back into Attribute records, which Message::find searches by name. hex and fromHex turn
 * byte runs into text and back.
 */
#include "wire.h"

#include <cstdio>
#include <cstring>

namespace sim {

Bytes be16(uint16_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Each character becomes its own byte followed by a zero byte, so "AB" gives 41 00 42 00.
Bytes utf16le(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    return out;
}

// The float's bit pattern is copied out with memcpy and sent big-endian, so 1.0f becomes 3f 80 00
// 00.
Bytes coordinate(float mm) {
    uint32_t bits;
    std::memcpy(&bits, &mm, 4);
    return be32(bits);
}

// The four length bytes start at zero and are filled in by finish().
MessageWriter::MessageWriter(uint8_t messageClass)
    : m_bytes{0x03, 0x01, messageClass, 0x02, 0, 0, 0, 0} {}

// Writes two elements: the group byte as the name's tag, then the value tag. Each has a 16-bit
// length. Group 0x21, name "x", tag 0x02 and value {05} give 21 00 01 78 02 00 01 05.
MessageWriter& MessageWriter::attribute(uint8_t group, const std::string& name, uint8_t valueTag,
                                        const Bytes& value) {
    m_bytes.push_back(group);
    Bytes n = be16(uint16_t(name.size()));
    m_bytes.insert(m_bytes.end(), n.begin(), n.end());
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    m_bytes.push_back(valueTag);
    Bytes v = be16(uint16_t(value.size()));
    m_bytes.insert(m_bytes.end(), v.begin(), v.end());
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    return *this;
}

MessageWriter& MessageWriter::raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Works on a copy, so the writer can keep growing after it. A header alone gets body length 0.
Bytes MessageWriter::finish() const {
    Bytes out = m_bytes;
    Bytes length = be32(uint32_t(out.size() - 8));
    std::memcpy(out.data() + 4, length.data(), 4);
    return out;
}

const Attribute* Message::find(const std::string& name) const {
    for (const Attribute& a : attributes) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

// The header's body length must match the datagram exactly, so a trailing or missing byte rejects
// the whole message.
std::optional<Message> readMessage(const uint8_t* bytes, size_t length) {
    if (length < 8 || bytes[0] != 0x03 || bytes[1] != 0x01)
        return std::nullopt;
    uint32_t body = valueAsU32(Bytes(bytes + 4, bytes + 8));
    if (size_t(body) + 8 != length)
        return std::nullopt;
    Message m;
    m.messageClass = bytes[2];
    size_t at = 8;
    // Reads one element at the cursor: tag, 16-bit length and content, then moves past it. It
    // returns false when any part would run past the end.
    auto element = [&](uint8_t* tag, Bytes* content) {
        if (at + 3 > length)
            return false;
        *tag = bytes[at];
        size_t n = (size_t(bytes[at + 1]) << 8) | bytes[at + 2];
        if (at + 3 + n > length)
            return false;
        content->assign(bytes + at + 3, bytes + at + 3 + n);
        at += 3 + n;
        return true;
    };
    // Every attribute must supply both elements, so a lone name element at the end rejects the
    // message.
    while (at < length) {
        Attribute a;
        Bytes name;
        if (!element(&a.group, &name) || !element(&a.valueTag, &a.value))
            return std::nullopt;
        a.name.assign(name.begin(), name.end());
        m.attributes.push_back(std::move(a));
    }
    return m;
}

// Reads at most the first four bytes as big-endian, so {01 02} gives 0x0102 and a fifth byte is
// ignored.
uint32_t valueAsU32(const Bytes& value) {
    uint32_t v = 0;
    for (size_t i = 0; i < value.size() && i < 4; ++i)
        v = (v << 8) | value[i];
    return v;
}

std::string hex(const Bytes& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Odd-length text is rejected; "0aff" gives 0a ff.
std::optional<Bytes> fromHex(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1)
            return std::nullopt;
        out.push_back(uint8_t(v));
    }
    return out;
}

}  // namespace sim
