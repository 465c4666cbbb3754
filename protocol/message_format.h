#pragma once

// The scanner message format: an 8-byte header, then tagged elements that pair up into
// name/value attributes. Integers on the wire are big-endian.

#include <cstddef>
#include <cstdint>

namespace pellux {

// Header bytes 0, 1 and 3 are fixed; byte 2 is the class; bytes 4-7 the body length.
constexpr uint8_t kHeaderByte0 = 0x03;
constexpr uint8_t kHeaderByte1 = 0x01;
constexpr uint8_t kHeaderByte3 = 0x02;
constexpr size_t kHeaderSize = 8;
constexpr size_t kClassOffset = 2;
constexpr size_t kBodyLengthOffset = 4;

// Big-endian integers, as every number on the wire.
inline void putBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

inline uint32_t getBigEndian32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

inline uint16_t getBigEndian16(const uint8_t* in) {
    return uint16_t(uint16_t(in[0]) << 8 | in[1]);
}

// The body length a header states (the bytes after the header).
inline uint32_t bodyLength(const uint8_t* header) {
    return getBigEndian32(header + kBodyLengthOffset);
}

// Tag byte plus 16-bit content length.
constexpr size_t kElementHeaderSize = 3;

// Outgoing messages are built in a zero-filled buffer of this size.
constexpr size_t kMessageBufferSize = 1500;
// A session message, header included, never exceeds one receive slot.
constexpr size_t kMaxSessionMessage = 80000;
constexpr size_t kMaxAttributeName = 40;

enum class MessageClass : uint8_t {
    Request = 0x01,
    Response = 0x02,
    Trap = 0x04,
};

// Name tags: the attribute's group.
enum class Group : uint8_t {
    Data = 0x21,
    Client = 0x22,
    Device = 0x25,
};

enum class ValueTag : uint8_t {
    Byte = 0x02,
    Unsigned16 = 0x04,
    Status = 0x05,
    Integer = 0x06,
    Coordinate = 0x07,
    Address = 0x0A,
    Octets = 0x0B,
    Utf16 = 0x0D,
};

// The scan data message carries this block right after its first attribute.
constexpr uint8_t kDataBlockMarker = 0xA0;
constexpr size_t kDataBlockHeaderSize = 8;

// What the codec can build; the numbers are the ones the manager passes.
enum class BuilderType : int32_t {
    DiscoveryRequest = 1,
    SubscribeRequest = 2,
    GetTimeoutRequest = 3,
    UnsubscribeRequest = 4,
    FindDeviceRequest = 5,
    ClientPrefResponse = 7,
    SessionOpenResponse = 8,
    DocumentStartResponse = 10,
    PageStartResponse = 11,
    ScanDataResponse = 12,
    PageEndResponse = 14,
    DocumentEndResponse = 15,
    SessionEndResponse = 16,
    JobCancelResponse = 17,
    GetStatusRequest = 18,
};

// What Parse recognised. The numbers double as the protocol's event IDs.
enum class MessageKind : int32_t {
    Rejected = -1,      // too short, unknown class, truncated, or a name outside the list
    Unrecognised = -2,  // first attribute not known for its class
    DiscoveryReply = 1,
    SubscribeReply = 2,
    GetTimeoutReply = 3,
    UnsubscribeReply = 4,
    GetStatusReply = 5,
    FindDeviceReply = 6,
    StatusTrap = 7,
    LocationTrap = 8,
    AddressTrap = 9,
    FirmwareTrap = 10,
    ConnectionRequestTrap = 11,
    ClientPrefRequest = 12,
    ClientPrefAppRequest = 13,
    SessionOpen = 14,
    NotifyTimeoutTrap = 15,
    DocumentStart = 16,
    PageStart = 17,
    PageEnd = 20,
    DocumentEnd = 21,
    SessionEnd = 22,
    JobCancel = 23,
    StartupTrap = 24,
    ScanData = 100,
};

}  // namespace pellux
