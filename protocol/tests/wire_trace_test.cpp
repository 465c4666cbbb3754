#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "protocol/wire_trace.h"

namespace pellux {
namespace {

constexpr uint32_t kPeer = 0x0A000007;  // 10.0.0.7

TEST(WireTrace, HeaderAndDumpOfShortMessage) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 'A', 'b', 0x00, 0x7F, 0x20, 0xFF};
    EXPECT_EQ(wireTraceText(TraceDirection::In, TraceChannel::Datagram, kPeer, "StatusTrap", bytes),
              "<< datagram from 10.0.0.7: StatusTrap, 8 bytes\n"
              "  0000  01 02 41 62 00 7f 20 ff                          |..Ab.. .|");
    EXPECT_EQ(
        wireTraceText(TraceDirection::Out, TraceChannel::Session, kPeer, "PageEndResponse", {}),
        ">> session to 10.0.0.7: PageEndResponse, 0 bytes");
}

TEST(WireTrace, RowsOfSixteenAndLongMessagesCut) {
    std::vector<uint8_t> bytes(kTraceDumpLimit + 10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t('a' + i % 26);
    const std::string text =
        wireTraceText(TraceDirection::In, TraceChannel::Session, kPeer, "ScanData", bytes);
    EXPECT_NE(text.find("ScanData, 266 bytes\n  0000  61 62 63"), std::string::npos);
    EXPECT_NE(text.find("\n  0010  71 72"), std::string::npos);
    EXPECT_NE(text.find("\n  00f0 "), std::string::npos);
    EXPECT_EQ(text.find("\n  0100 "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 20), "\n  ... 10 more bytes");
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
    platform::setDebugRulesForTesting("");
    platform::setDebugCapture({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 51), ">> datagram to 10.0.0.7: FindDeviceRequest, 3 bytes");
    EXPECT_EQ(lines[1].substr(0, 51), "<< datagram from 10.0.0.7: FindDeviceReply, 3 bytes");
}

}  // namespace
}  // namespace pellux
