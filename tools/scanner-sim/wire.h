#pragma once

// The scanners' message format as the simulator speaks it, written independently of the
// product's codec so that each checks the other: an 8-byte header (03 01 class 02, body
// length big-endian) and name/value elements (tag, 16-bit big-endian length, content).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kRequest = 0x01;
constexpr uint8_t kResponse = 0x02;
constexpr uint8_t kTrap = 0x04;

constexpr uint8_t kDataGroup = 0x21;
constexpr uint8_t kClientGroup = 0x22;
constexpr uint8_t kDeviceGroup = 0x25;

constexpr uint8_t kTagByte = 0x02;
constexpr uint8_t kTagU16 = 0x04;
constexpr uint8_t kTagStatus = 0x05;
constexpr uint8_t kTagInteger = 0x06;
constexpr uint8_t kTagCoordinate = 0x07;
constexpr uint8_t kTagAddress = 0x0A;
constexpr uint8_t kTagOctets = 0x0B;
constexpr uint8_t kTagUtf16 = 0x0D;

Bytes be16(uint16_t v);
Bytes be32(uint32_t v);
Bytes text(const std::string& s);
Bytes utf16le(const std::string& ascii);
Bytes coordinate(float mm);

class MessageWriter {
public:
    explicit MessageWriter(uint8_t messageClass);
    MessageWriter& attribute(uint8_t group, const std::string& name, uint8_t valueTag,
                             const Bytes& value);
    // Appends bytes after the attributes (the scan data block).
    MessageWriter& raw(const Bytes& bytes);
    Bytes finish() const;

private:
    Bytes m_bytes;
};

struct Attribute {
    uint8_t group = 0;
    std::string name;
    uint8_t valueTag = 0;
    Bytes value;
};

struct Message {
    uint8_t messageClass = 0;
    std::vector<Attribute> attributes;
    const Attribute* find(const std::string& name) const;
};

// Reads a whole message; nullopt when the header or an element does not fit.
std::optional<Message> readMessage(const uint8_t* bytes, size_t length);
uint32_t valueAsU32(const Bytes& value);

std::string hex(const Bytes& bytes);
std::optional<Bytes> fromHex(const std::string& text);

}  // namespace sim
