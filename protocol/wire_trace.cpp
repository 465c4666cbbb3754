/*
 * Turns protocol messages into readable trace blocks for the ProtocolTrace log category.
 * traceReceived and traceSent are the entry points. Each returns at once unless wireTraceOn()
 * reports the category enabled; otherwise it names the message with messageKindName or
 * builderTypeName and formats it with wireTraceText. Outgoing bytes first pass through
 * withPinMasked, which works on a copy, so the trace of a subscribe or unsubscribe request shows
 * asterisks while the caller's buffer is left untouched.
 */
#include "wire_trace.h"

#include <algorithm>
#include <cstdio>

#include "common/records.h"

namespace pellux {

// Each enumerator maps to its own spelling. A value with no case, such as MessageKind(55) in the
// tests, falls through to "Unknown" and never to null.
const char* messageKindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Rejected:
            return "Rejected";
        case MessageKind::Unrecognised:
            return "Unrecognised";
        case MessageKind::DiscoveryReply:
            return "DiscoveryReply";
        case MessageKind::SubscribeReply:
            return "SubscribeReply";
        case MessageKind::GetTimeoutReply:
            return "GetTimeoutReply";
        case MessageKind::UnsubscribeReply:
            return "UnsubscribeReply";
        case MessageKind::GetStatusReply:
            return "GetStatusReply";
        case MessageKind::FindDeviceReply:
            return "FindDeviceReply";
        case MessageKind::StatusTrap:
            return "StatusTrap";
        case MessageKind::LocationTrap:
            return "LocationTrap";
        case MessageKind::AddressTrap:
            return "AddressTrap";
        case MessageKind::FirmwareTrap:
            return "FirmwareTrap";
        case MessageKind::ConnectionRequestTrap:
            return "ConnectionRequestTrap";
        case MessageKind::ClientPrefRequest:
            return "ClientPrefRequest";
        case MessageKind::ClientPrefAppRequest:
            return "ClientPrefAppRequest";
        case MessageKind::SessionOpen:
            return "SessionOpen";
        case MessageKind::NotifyTimeoutTrap:
            return "NotifyTimeoutTrap";
        case MessageKind::DocumentStart:
            return "DocumentStart";
        case MessageKind::PageStart:
            return "PageStart";
        case MessageKind::PageEnd:
            return "PageEnd";
        case MessageKind::DocumentEnd:
            return "DocumentEnd";
        case MessageKind::SessionEnd:
            return "SessionEnd";
        case MessageKind::JobCancel:
            return "JobCancel";
        case MessageKind::StartupTrap:
            return "StartupTrap";
        case MessageKind::ScanData:
            return "ScanData";
    }
    return "Unknown";
}

// Uses the same scheme for the types this side builds; any value without a case gives "Unknown".
const char* builderTypeName(BuilderType type) {
    switch (type) {
        case BuilderType::DiscoveryRequest:
            return "DiscoveryRequest";
        case BuilderType::SubscribeRequest:
            return "SubscribeRequest";
        case BuilderType::GetTimeoutRequest:
            return "GetTimeoutRequest";
        case BuilderType::UnsubscribeRequest:
            return "UnsubscribeRequest";
        case BuilderType::FindDeviceRequest:
            return "FindDeviceRequest";
        case BuilderType::ClientPrefResponse:
            return "ClientPrefResponse";
        case BuilderType::SessionOpenResponse:
            return "SessionOpenResponse";
        case BuilderType::DocumentStartResponse:
            return "DocumentStartResponse";
        case BuilderType::PageStartResponse:
            return "PageStartResponse";
        case BuilderType::ScanDataResponse:
            return "ScanDataResponse";
        case BuilderType::PageEndResponse:
            return "PageEndResponse";
        case BuilderType::DocumentEndResponse:
            return "DocumentEndResponse";
        case BuilderType::SessionEndResponse:
            return "SessionEndResponse";
        case BuilderType::JobCancelResponse:
            return "JobCancelResponse";
        case BuilderType::GetStatusRequest:
            return "GetStatusRequest";
    }
    return "Unknown";
}

std::string wireTraceText(TraceDirection direction, TraceChannel channel, uint32_t peer,
                          std::string_view kind, std::span<const uint8_t> bytes) {
    const bool in = direction == TraceDirection::In;
    std::string text = in ? "<< " : ">> ";
    text += channel == TraceChannel::Datagram ? "datagram " : "session ";
    text += in ? "from " : "to ";
    text += addressToText(peer);
    text += ": ";
    text += kind;
    text += ", " + std::to_string(bytes.size()) + " bytes";
    // At most kTraceDumpLimit bytes are dumped. For 266 bytes that is 256, shown in rows 0000
    // through 00f0, and the rest is counted on the cut-off line.
    const size_t shown = std::min(bytes.size(), kTraceDumpLimit);
    for (size_t row = 0; row < shown; row += 16) {
        // 96 bytes hold the longest row: 8 characters of newline, indent and offset, then 16
        // groups of three, then the terminator.
        char line[96];
        // snprintf returns the number of characters written, so n marks the running end of the
        // line. Each later call writes at line + n with the space that is left.
        int n = std::snprintf(line, sizeof line, "\n  %04zx ", row);
        std::string ascii;
        for (size_t i = row; i < row + 16; ++i) {
            if (i < shown) {
                n += std::snprintf(line + n, sizeof line - size_t(n), " %02x", bytes[i]);
                // Only printable ASCII from 0x20 through 0x7E is shown as itself; everything else,
                // 0x7F included, becomes a dot.
                ascii += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '.';
            } else {
                // A short last row is padded with three spaces per missing byte, so its ASCII
                // column lines up with those of full rows.
                n += std::snprintf(line + n, sizeof line - size_t(n), "   ");
            }
        }
        text.append(line, size_t(n));
        text += "  |" + ascii + "|";
    }
    if (shown < bytes.size())
        text += "\n  ... " + std::to_string(bytes.size() - shown) + " more bytes";
    return text;
}

void traceReceived(TraceChannel channel, uint32_t peer, MessageKind kind,
                   std::span<const uint8_t> bytes) {
    if (!wireTraceOn())
        return;
    platform::debugOut(
        platform::LogCategory::ProtocolTrace,
        wireTraceText(TraceDirection::In, channel, peer, messageKindName(kind), bytes));
}

// Only subscribe and unsubscribe requests are searched. Every other type gets its copy back
// unchanged.
std::vector<uint8_t> withPinMasked(BuilderType type, std::span<const uint8_t> bytes) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    std::string_view name;
    if (type == BuilderType::SubscribeRequest)
        name = "std-scan-subscribe-pin";
    else if (type == BuilderType::UnsubscribeRequest)
        name = "std-scan-unsubscribe-pin";
    else
        return copy;
    // The name element (tag, 16-bit length, name) is followed by the value element (tag,
    // 16-bit length, value): every value byte becomes '*'.
    const std::string_view text(reinterpret_cast<const char*>(copy.data()), copy.size());
    // Every occurrence of the name is examined. Restarting the search one byte after a rejected
    // match lets a genuine element further on still be found.
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        // A real name element is preceded by its 16-bit big-endian length, so the two bytes before
        // it must be 0 and the name's size (22 for the subscribe name). Text that merely contains
        // the name is skipped.
        if (at < 2 || copy[at - 2] != 0 || copy[at - 1] != name.size())
            continue;
        const size_t value = at + name.size();
        // value is the position of the value element's tag. When the tag and its two length bytes
        // don't fit, nothing can be masked, and no later match could fit either, so the loop
        // stops.
        if (value + 3 > copy.size())
            break;
        // The value length is read big-endian from the two bytes after the tag. A length of 4
        // masks four bytes, as the numeric-PIN test expects.
        const size_t length = (size_t(copy[value + 1]) << 8) | copy[value + 2];
        // The end is clamped to the buffer, so a length that runs past the message masks only the
        // bytes that are present.
        const size_t end = std::min(copy.size(), value + 3 + length);
        std::fill(copy.begin() + long(value + 3), copy.begin() + long(end), uint8_t('*'));
    }
    return copy;
}

void traceSent(TraceChannel channel, uint32_t peer, BuilderType type,
               std::span<const uint8_t> bytes) {
    // Masking sits inside the gated path, so withPinMasked makes its copy only while tracing is
    // on.
    if (!wireTraceOn())
        return;
    platform::debugOut(platform::LogCategory::ProtocolTrace,
                       wireTraceText(TraceDirection::Out, channel, peer, builderTypeName(type),
                                     withPinMasked(type, bytes)));
}

}  // namespace pellux
