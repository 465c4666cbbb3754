/*
 * Unit tests fix the exact text of the wire trace, its 256-byte cut, PIN masking, the name tables
 * and the gate on the trace log category. Expected strings are compared character for character,
 * so any change to the header wording, the row layout or the cut-off line in wireTraceText must be
 * matched here. The last test changes global logging state and undoes it before it asserts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "platform/log.h"
#include "protocol/codec.h"
#include "protocol/wire_trace.h"

namespace pellux {
namespace {

constexpr uint32_t kPeer = 0x0A000007;  // 10.0.0.7

TEST(WireTrace, HeaderAndDumpOfShortMessage) {
    // Eight bytes fill half a row, so the expected row pads the eight missing byte columns with
    // three spaces each. 0x00, 0x7F and 0xFF print as dots, while 0x20 prints as a space.
    const std::vector<uint8_t> bytes = {0x01, 0x02, 'A', 'b', 0x00, 0x7F, 0x20, 0xFF};
    EXPECT_EQ(wireTraceText(TraceDirection::In, TraceChannel::Datagram, kPeer, "StatusTrap", bytes),
              "<< datagram from 10.0.0.7: StatusTrap, 8 bytes\n"
              "  0000  01 02 41 62 00 7f 20 ff                          |..Ab.. .|");
    // An empty message gives the header alone, with no newline and no dump row.
    EXPECT_EQ(
        wireTraceText(TraceDirection::Out, TraceChannel::Session, kPeer, "PageEndResponse", {}),
        ">> session to 10.0.0.7: PageEndResponse, 0 bytes");
}

TEST(WireTrace, RowsOfSixteenAndLongMessagesCut) {
    // kTraceDumpLimit plus ten gives 266 bytes, so the dump holds sixteen rows and then the
    // cut-off line.
    std::vector<uint8_t> bytes(kTraceDumpLimit + 10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t('a' + i % 26);
    const std::string text =
        wireTraceText(TraceDirection::In, TraceChannel::Session, kPeer, "ScanData", bytes);
    EXPECT_NE(text.find("ScanData, 266 bytes\n  0000  61 62 63"), std::string::npos);
    // Byte 16 is 'a' + 16, which is 'q' (0x71), so the second row starts at offset 0x10 with 71
    // 72.
    EXPECT_NE(text.find("\n  0010  71 72"), std::string::npos);
    EXPECT_NE(text.find("\n  00f0 "), std::string::npos);
    EXPECT_EQ(text.find("\n  0100 "), std::string::npos);
    // The last 20 characters are exactly the cut-off line for the 10 bytes past the limit.
    EXPECT_EQ(text.substr(text.size() - 20), "\n  ... 10 more bytes");
}

// A PIN never reaches the trace, whether it goes as a number or as its digest; the rest of the
// request, and every other message, is shown as it went.
TEST(WireTrace, PinOfRegistrationRequestsIsMasked) {
    MessageCodec codec;
    for (BuilderType type : {BuilderType::SubscribeRequest, BuilderType::UnsubscribeRequest}) {
        for (uint32_t mode : {1u, 0u}) {
            SCOPED_TRACE(std::to_string(int(type)) + " mode " + std::to_string(mode));
            RegistrationRecord r{};
            std::strncpy(r.userId, "SCANUSER", sizeof r.userId);
            r.pin = 4711;
            r.pinMode = mode;
            std::vector<uint8_t> buffer(kMessageBufferSize, 0);
            uint32_t length = 0;
            // MessageCodec encodes the request itself, so masking is checked against real encoded
            // bytes and not a hand-made layout.
            ASSERT_EQ(codec.Build(type, &r, &length, buffer), 0);
            const std::span<const uint8_t> sent(buffer.data(), length);
            const std::vector<uint8_t> shown = withPinMasked(type, sent);
            ASSERT_EQ(shown.size(), sent.size());
            size_t masked = 0;
            for (size_t i = 0; i < sent.size(); ++i)
                masked += shown[i] != sent[i] ? 1 : 0;
            EXPECT_EQ(masked, mode == 1 ? 32u : 4u);  // the digest's hex text, or the number
            const std::string text(shown.begin(), shown.end());
            EXPECT_NE(text.find("SCANUSER"), std::string::npos);
            EXPECT_NE(text.find(mode == 1 ? std::string(32, '*') : std::string(4, '*')),
                      std::string::npos);
        }
    }
    const std::vector<uint8_t> other = {0x00, 0x16, 's', 't', 'd', '-'};
    // For any other builder type the bytes come back unchanged.
    EXPECT_EQ(withPinMasked(BuilderType::GetStatusRequest, other), other);
}

TEST(WireTrace, KindsByName) {
    EXPECT_STREQ(messageKindName(MessageKind::ScanData), "ScanData");
    EXPECT_STREQ(messageKindName(MessageKind::Rejected), "Rejected");
    EXPECT_STREQ(messageKindName(MessageKind(55)), "Unknown");
    EXPECT_STREQ(builderTypeName(BuilderType::SubscribeRequest), "SubscribeRequest");
}

// Off by default: nothing reaches the log (and nothing is formatted); on, one block per message.
TEST(WireTrace, WrittenOnlyWhileCategoryIsOn) {
    std::vector<std::string> lines;
    platform::setDebugCapture([&](platform::LogCategory c, const std::string& line) {
        if (c == platform::LogCategory::ProtocolTrace)
            lines.push_back(line);
    });
    const std::vector<uint8_t> bytes = {1, 2, 3};
    traceSent(TraceChannel::Datagram, kPeer, BuilderType::FindDeviceRequest, bytes);
    EXPECT_TRUE(lines.empty());
    platform::setDebugRulesForTesting("pellux.protocol.trace.debug=true");
    traceSent(TraceChannel::Datagram, kPeer, BuilderType::FindDeviceRequest, bytes);
    traceReceived(TraceChannel::Datagram, kPeer, MessageKind::FindDeviceReply, bytes);
    // The rules and the capture are reset before the assertions, because a failing ASSERT returns
    // early and would leave the category on for later tests.
    platform::setDebugRulesForTesting("");
    platform::setDebugCapture({});
    ASSERT_EQ(lines.size(), 2u);
    // Both headers are 51 characters long: "from" is two longer than "to", and "Reply" is two
    // shorter than "Request". Each message arrives as one captured entry, with its dump included.
    EXPECT_EQ(lines[0].substr(0, 51), ">> datagram to 10.0.0.7: FindDeviceRequest, 3 bytes");
    EXPECT_EQ(lines[1].substr(0, 51), "<< datagram from 10.0.0.7: FindDeviceReply, 3 bytes");
}

}  // namespace
}  // namespace pellux
