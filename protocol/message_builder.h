#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/message_format.h"

namespace pellux {

// The PC's 8-byte device id: its adapter's physical address, then two zero bytes.
using PcDeviceId = std::array<uint8_t, 8>;

// Writes the message of the given type into `out` and returns its total length. `value`
// points to what the type needs (a record, a status, a block id) and may be null where a
// default exists. Nothing is built, and nothing returned, for a type the codec does not know,
// for a missing record, or when `out` is too small.
std::optional<size_t> buildMessage(BuilderType type, const void* value, const PcDeviceId& deviceId,
                                   std::span<uint8_t> out);

}  // namespace pellux
