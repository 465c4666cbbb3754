/*
 * Build forwards to buildMessage with the stored device id and reports the built length through
 * the optional length pointer.
 */
#include "protocol/codec.h"

namespace pellux {

int32_t MessageCodec::Build(BuilderType type, const void* value, uint32_t* length,
                            std::span<uint8_t> out) const {
    std::optional<size_t> total = buildMessage(type, value, m_deviceId, out);
    if (length != nullptr)
        *length = total ? uint32_t(*total) : 0;
    // A result of zero bytes counts as failure, just like no result.
    return total && *total > 0 ? 0 : -1;
}

}  // namespace pellux
