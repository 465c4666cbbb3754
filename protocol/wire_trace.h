#pragma once

// The wire trace (logging category pellux.protocol.trace): one block per message in or out,
// with its peer, its kind by name and a hex dump of its bytes. Callers test wireTraceOn()
// before anything is formatted, so the trace costs one flag test while it is off.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "protocol/message_format.h"

namespace pellux {

enum class TraceDirection { In, Out };
enum class TraceChannel { Datagram, Session };

// A hex dump shows at most this many bytes; a scan data block would otherwise fill screens.
inline constexpr size_t kTraceDumpLimit = 256;

inline bool wireTraceOn() {
    return platform::debugEnabled(platform::LogCategory::ProtocolTrace);
}

const char* messageKindName(MessageKind kind);
const char* builderTypeName(BuilderType type);

// "<< datagram from 10.0.0.7: SubscribeReply, 52 bytes" followed by dump lines
// "  0000  01 02 ... |..ascii..|".
std::string wireTraceText(TraceDirection direction, TraceChannel channel, uint32_t peer,
                          std::string_view kind, std::span<const uint8_t> bytes);

// The bytes as the trace shows them: the PIN of a subscribe or unsubscribe request (a number,
// or the digest of one, which a four-digit PIN gives away) masked with '*'.
std::vector<uint8_t> withPinMasked(BuilderType type, std::span<const uint8_t> bytes);

void traceReceived(TraceChannel channel, uint32_t peer, MessageKind kind,
                   std::span<const uint8_t> bytes);
void traceSent(TraceChannel channel, uint32_t peer, BuilderType type,
               std::span<const uint8_t> bytes);

}  // namespace pellux
