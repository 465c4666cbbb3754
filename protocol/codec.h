#pragma once

// The message codec: turns shared records into outgoing scanner messages and received bytes
// into a message kind plus a record. It performs no I/O; the manager moves the bytes.

#include <cstdint>
#include <span>

#include "protocol/message_builder.h"
#include "protocol/message_format.h"
#include "protocol/message_parser.h"

namespace pellux {

class MessageCodec {
public:
    // The PC device id sent in subscribe and unsubscribe requests; all zero until set.
    void setDeviceId(const PcDeviceId& deviceId) { m_deviceId = deviceId; }
    const PcDeviceId& deviceId() const { return m_deviceId; }

    // Writes one complete message into `out` (zero-filled by the caller, normally
    // kMessageBufferSize bytes) and stores its total length in *length. Returns 0 on success
    // and -1 when nothing was built: an unknown type, a missing record where the type needs
    // one, or a buffer too small for the message. *length is 0 then.
    int32_t Build(BuilderType type, const void* value, uint32_t* length,
                  std::span<uint8_t> out) const;

    // Classifies one received message and extracts its record.
    ParsedMessage Parse(std::span<const uint8_t> bytes) const { return parseMessage(bytes); }

private:
    PcDeviceId m_deviceId{};
};

}  // namespace pellux
