/*
 * Checks MessageCodec::Parse on messages assembled by the fixture's request, response and trap
 * helpers. Every parse also goes through scanDataViewFault, so each case compares the in-place
 * scan-data view with the parsed record. The tests cover which kind each first attribute opens,
 * and how names are matched: as a case-blind leading part, looked up only within the message's
 * class and group tag. They also cover what rejects a message, how the declared body length bounds
 * it, and where values narrower or wider than their record field are placed.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/records.h"
#include "protocol/message_catalogue.h"
#include "protocol/tests/message_fixture.h"
#include "protocol/tests/parse_invariants.h"

namespace pellux {
namespace {

using namespace test;

// Every message parsed here is also read in place, which must agree with the parse.
ParsedMessage parse(const Bytes& bytes) {
    ParsedMessage parsed = MessageCodec().Parse(bytes);
    // An empty string means the in-place view agrees with the parse.
    EXPECT_STREQ(test::scanDataViewFault(parsed, bytes), "");
    return parsed;
}

template <class T>
T recordOf(const ParsedMessage& parsed) {
    // A missing record is flagged, but a value-initialised T is returned so the caller's field
    // checks still run and fail plainly.
    auto record = parsed.recordAs<T>();
    EXPECT_TRUE(record.has_value());
    return record.value_or(T{});
}

Bytes bytesOf(const void* data, size_t size) {
    // Copies size raw bytes of a record field so fixed arrays can be compared with Bytes.
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}

// recordSize is the exact byte size expected, 0 for kinds that carry no record. check may be null
// when the size alone is tested.
struct KindCase {
    const char* what;
    Bytes message;
    MessageKind kind;
    size_t recordSize;
    std::function<void(const ParsedMessage&)> check;
};

TEST(CodecParse, EveryMessageKind) {
    // Eight pattern bytes reused as the uid and as other 8-byte payloads, such as the address
    // trap's.
    const Bytes uid = pattern(8, 0xA1);
    // Get-status and status-trap records are five bytes in the order pellux-busy, busy, pause,
    // idle, error. Sending busy 1, pause 2, idle 3, error 4 and pellux-busy 5 therefore yields
    // {5,1,2,3,4}.
    const KindCase kCases[] = {
        {"discovery reply",
         response({dev("std-scan-discovery-uid", uid, 0x0B),
                   dev("std-scan-discovery-xresolution-flag", be32(0x11)),
                   dev("std-scan-discovery-yresolution-flag", be32(0x12)),
                   dev("std-scan-discovery-bw-xresolution-flag", be32(0x13)),
                   dev("std-scan-discovery-bw-yresolution-flag", be32(0x14)),
                   dev("std-scan-discovery-max-width", be32(10200)),
                   dev("std-scan-discovery-max-height", be32(14040)),
                   dev("std-scan-discovery-image-composition", be32(0x4B)),
                   dev("std-scan-discovery-brightness-step", {5}, 0x02),
                   dev("std-scan-discovery-image-compression", be32(0x2E)),
                   dev("std-scan-discovery-file-type", be32(0x0E)),
                   dev("std-scan-discovery-scanner-type", be32(2)),
                   dev("std-scan-discovery-exception", be32(0x80)),
                   dev("std-scan-discovery-paper-size-detect", be32(7)),
                   dev("std-scan-discovery-location", {1, 0, 'L', 0}, 0x0D),
                   dev("std-scan-discovery-ip", {192, 168, 1, 5}, 0x0A),
                   dev("std-scan-discovery-model-name", text("MFP 4000"), 0x0B),
                   dev("std-scan-discovery-firmware-version", text("2.01"), 0x0B),
                   dev("std-scan-discovery-unit", {0, 1}, 0x0B)}),
         MessageKind::DiscoveryReply, sizeof(DiscoveryRecord),
         [&](const ParsedMessage& p) {
             // A discovery reply fills every field. The ip bytes 192, 168, 1, 5 become 0xC0A80105,
             // read most significant byte first.
             auto r = recordOf<DiscoveryRecord>(p);
             EXPECT_EQ(bytesOf(r.uniqueId, 8), uid);
             EXPECT_EQ(r.xResolutionFlags, 0x11u);
             EXPECT_EQ(r.yResolutionFlags, 0x12u);
             EXPECT_EQ(r.bwXResolutionFlags, 0x13u);
             EXPECT_EQ(r.bwYResolutionFlags, 0x14u);
             EXPECT_EQ(r.maxWidth, 10200u);
             EXPECT_EQ(r.maxHeight, 14040u);
             EXPECT_EQ(r.compositions, 0x4Bu);
             EXPECT_EQ(r.brightnessStep, 5);
             EXPECT_EQ(r.compressions, 0x2Eu);
             EXPECT_EQ(r.fileTypes, 0x0Eu);
             EXPECT_EQ(r.scannerType, 2u);
             EXPECT_EQ(r.exceptionFlags, 0x80u);
             EXPECT_EQ(r.paperDetectModes, 7u);
             // The 4-byte location lands at the start of its field with zeros after it.
             EXPECT_EQ(bytesOf(r.location, 5), (Bytes{1, 0, 'L', 0, 0}));
             EXPECT_EQ(r.address, 0xC0A80105u);
             EXPECT_EQ(fieldText(r.modelName), "MFP 4000");
             EXPECT_EQ(fieldText(r.firmwareVersion), "2.01");
             EXPECT_EQ(bytesOf(r.unit, 2), (Bytes{0, 1}));
         }},
        {"subscribe reply", response({cli("std-scan-subscribe-response", be32(-2), 0x05)}),
         MessageKind::SubscribeReply, 4,
         [](const ParsedMessage& p) { EXPECT_EQ(recordOf<SubscribeResult>(p), -2); }},
        {"get-timeout reply", response({dev("std-scan-gettimeout-timeout", be32(600))}),
         MessageKind::GetTimeoutReply, 4,
         [](const ParsedMessage& p) { EXPECT_EQ(recordOf<TimeoutValue>(p), 600u); }},
        {"unsubscribe reply", response({cli("std-scan-unsubscribe-response", be32(0), 0x05)}),
         MessageKind::UnsubscribeReply, 0, nullptr},
        {"get-status reply",
         response({dev("std-scan-getstatus-scanner-busy", {1}, 0x02),
                   dev("std-scan-getstatus-scanner-pause", {2}, 0x02),
                   dev("std-scan-getstatus-scanner-idle", {3}, 0x02),
                   dev("std-scan-getstatus-scanner-error", {4}, 0x02),
                   dev("std-scan-getstatus-pellux-busy", {5}, 0x02)}),
         MessageKind::GetStatusReply, 5,
         [](const ParsedMessage& p) { EXPECT_EQ(p.record, (Bytes{5, 1, 2, 3, 4})); }},
        {"find-device reply", response({dev("std-scan-find-device-uid-response", uid, 0x0B)}),
         MessageKind::FindDeviceReply, 8, [&](const ParsedMessage& p) { EXPECT_EQ(p.record, uid); }},
        {"status trap",
         trap({dev("std-scan-statustrap-scanner-error", {1}, 0x02),
               dev("std-scan-statustrap-pellux-busy", {9}, 0x02)}),
         MessageKind::StatusTrap, 5,
         [](const ParsedMessage& p) { EXPECT_EQ(p.record, (Bytes{9, 0, 0, 0, 1})); }},
        {"location trap", trap({dev("std-scan-capabilitytrap-location", text("Hall"), 0x0B)}),
         MessageKind::LocationTrap, 52,
         [](const ParsedMessage& p) {
             // A location trap record is a fixed 52-byte field: "Hall" followed by 48 zeros.
             Bytes expected(52, 0);
             std::memcpy(expected.data(), "Hall", 4);
             EXPECT_EQ(p.record, expected);
         }},
        {"address trap", trap({dev("std-scan-capabilitytrap-ip", uid, 0x0B)}),
         MessageKind::AddressTrap, 8, [&](const ParsedMessage& p) { EXPECT_EQ(p.record, uid); }},
        {"firmware trap", trap({dev("std-scan-capabilitytrap-firmware-version", text("3.1"), 0x0B)}),
         MessageKind::FirmwareTrap, 20,
         [](const ParsedMessage& p) {
             // A firmware trap record is a fixed 20-byte field, padded with zeros in the same way.
             Bytes expected(20, 0);
             std::memcpy(expected.data(), "3.1", 3);
             EXPECT_EQ(p.record, expected);
         }},
        {"connection request trap", trap({dev("std-scan-request-tcp-connection", uid, 0x0B)}),
         MessageKind::ConnectionRequestTrap, 8,
         [&](const ParsedMessage& p) { EXPECT_EQ(p.record, uid); }},
        {"getclientpref request", request({cli("std-scan-getclientpref", {0}, 0x02)}),
         MessageKind::ClientPrefRequest, 0, nullptr},
        {"getclientpref request with application",
         request({cli("std-scan-getclientpref", {0}, 0x02),
                  cli("std-scan-getclientpref-application-name", text("1Word"), 0x0B)}),
         MessageKind::ClientPrefAppRequest, 31,
         [](const ParsedMessage& p) {
             EXPECT_EQ(fieldText(recordOf<ApplicationNameRecord>(p).text), "1Word");
         }},
        {"session open", request({cli("std-scan-session-open", {0}, 0x02)}),
         MessageKind::SessionOpen, 0, nullptr},
        {"notify-timeout trap", trap({dev("std-scan-notifytimeout-timeout", be32(3600))}),
         MessageKind::NotifyTimeoutTrap, 4,
         [](const ParsedMessage& p) { EXPECT_EQ(recordOf<TimeoutValue>(p), 3600u); }},
        {"page start",
         request({cli("std-scan-page-start", {0}, 0x02), cli("std-scan-page-paper-type", be32(3)),
                  cli("std-scan-page-widthpixel", be32(2480)),
                  cli("std-scan-page-heightpixel", be32(3508))}),
         MessageKind::PageStart, 20,
         [](const ParsedMessage& p) {
             // Page start's opening element carries index 0, and zero16 stays 0.
             auto r = recordOf<PageRecord>(p);
             EXPECT_EQ(r.index, 0);
             EXPECT_EQ(r.paperType, 3u);
             EXPECT_EQ(r.width, 2480u);
             EXPECT_EQ(r.height, 3508u);
             EXPECT_EQ(r.zero16, 0u);
         }},
        {"page end",
         request({cli("std-scan-page-end", {0}, 0x02), cli("std-scan-page-heightpixel", be32(99))}),
         MessageKind::PageEnd, 20,
         [](const ParsedMessage& p) {
             // A page end that carries only a height leaves the width at zero.
             auto r = recordOf<PageRecord>(p);
             EXPECT_EQ(r.height, 99u);
             EXPECT_EQ(r.width, 0u);
         }},
        {"document end", request({cli("std-scan-document-end", {0}, 0x02)}),
         MessageKind::DocumentEnd, 0, nullptr},
        {"session end", request({cli("std-scan-session-end", {0}, 0x02)}), MessageKind::SessionEnd,
         0, nullptr},
        {"job cancel", request({cli("std-scan-job-cancel", {0}, 0x02)}), MessageKind::JobCancel, 0,
         nullptr},
        {"startup trap", trap({dev("std-scan-startuptrap-uid", uid, 0x0B)}),
         MessageKind::StartupTrap, 8, [&](const ParsedMessage& p) { EXPECT_EQ(p.record, uid); }},
    };
    // SCOPED_TRACE labels each failure with the case's description.
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ParsedMessage parsed = parse(c.message);
        EXPECT_EQ(parsed.kind, c.kind);
        // The record size is checked even for cases whose check is null.
        EXPECT_EQ(parsed.record.size(), c.recordSize);
        if (c.check)
            c.check(parsed);
    }
}

// Document start fills the client-pref layout: floats from big-endian bytes, 16-bit resolutions,
// and the application name into destinations[0].
TEST(CodecParse, DocumentStartFillsTheClientPrefLayout) {
    Bytes m = request({cli("std-scan-document-start", {0}, 0x02),
                       cli("std-scan-document-x1", beFloat(1.25f), 0x07),
                       cli("std-scan-document-y1", beFloat(2.5f), 0x07),
                       cli("std-scan-document-x2", beFloat(215.9f), 0x07),
                       cli("std-scan-document-y2", beFloat(279.4f), 0x07),
                       cli("std-scan-document-xresolution", be16(300), 0x04),
                       cli("std-scan-document-yresolution", be16(200), 0x04),
                       cli("std-scan-document-image-composition", be32(8)),
                       cli("std-scan-document-image-flavor", be16(1), 0x04),
                       cli("std-scan-document-image-planar", be16(2), 0x04),
                       cli("std-scan-document-brightness", {140}, 0x02),
                       cli("std-scan-document-image-compression", be32(32)),
                       cli("std-scan-document-file-type", be32(8)),
                       cli("std-scan-document-paper-size-detect", be32(4)),
                       cli("std-scan-document-scanner-type", be32(7)),
                       cli("std-scan-document-application-name", text("0Scans"), 0x0B)});
    ParsedMessage parsed = parse(m);
    ASSERT_EQ(parsed.kind, MessageKind::DocumentStart);
    auto r = recordOf<DocumentStartRecord>(parsed);
    EXPECT_EQ(r.x1, 1.25f);
    EXPECT_EQ(r.y1, 2.5f);
    EXPECT_EQ(r.x2, 215.9f);
    EXPECT_EQ(r.y2, 279.4f);
    EXPECT_EQ(r.xResolution, 300);
    EXPECT_EQ(r.yResolution, 200);
    EXPECT_EQ(r.composition, 8u);
    EXPECT_EQ(r.imageFlavour, 1);
    EXPECT_EQ(r.imagePlanar, 2);
    EXPECT_EQ(r.brightness, 140);
    EXPECT_EQ(r.compression, 32u);
    EXPECT_EQ(r.fileType, 8u);
    EXPECT_EQ(r.paperDetectMode, 4u);
    // The scanner-type value 7 sent above is expected to leave this field at 0.
    EXPECT_EQ(r.scannerType, 0u);
    EXPECT_EQ(fieldText(r.destinations[0]), "0Scans");
    EXPECT_EQ(r.destinations[1][0], 0);
    // No reservation attribute is sent, so the field stays zero.
    EXPECT_EQ(r.reservation, 0u);
}

TEST(CodecParse, AttributeOrderDoesNotMatter) {
    Bytes forward = response({dev("std-scan-getstatus-scanner-busy", {1}, 0x02),
                              dev("std-scan-getstatus-scanner-pause", {0}, 0x02),
                              dev("std-scan-getstatus-scanner-idle", {1}, 0x02),
                              dev("std-scan-getstatus-scanner-error", {2}, 0x02),
                              dev("std-scan-getstatus-pellux-busy", {1}, 0x02)});
    Bytes reverse = response({dev("std-scan-getstatus-pellux-busy", {1}, 0x02),
                              dev("std-scan-getstatus-scanner-error", {2}, 0x02),
                              dev("std-scan-getstatus-scanner-idle", {1}, 0x02),
                              dev("std-scan-getstatus-scanner-pause", {0}, 0x02),
                              dev("std-scan-getstatus-scanner-busy", {1}, 0x02)});
    // Values are placed by name, so the reversed order yields the same record: {pellux-busy, busy,
    // pause, idle, error} = {1,1,0,1,2}.
    ParsedMessage a = parse(forward);
    ParsedMessage b = parse(reverse);
    EXPECT_EQ(a.kind, MessageKind::GetStatusReply);
    EXPECT_EQ(b.kind, MessageKind::GetStatusReply);
    EXPECT_EQ(a.record, (Bytes{1, 1, 0, 1, 2}));
    EXPECT_EQ(b.record, a.record);
}

TEST(CodecParse, UnknownAttributes) {
    // The status trap keeps what it read before an unknown name, even when more follows.
    ParsedMessage statusTrap = parse(trap({dev("std-scan-statustrap-scanner-busy", {1}, 0x02),
                                           dev("std-scan-statustrap-scanner-idle", {1}, 0x02),
                                           dev("std-scan-statustrap-new-thing", {1}, 0x02),
                                           dev("std-scan-statustrap-scanner-error", {2}, 0x02)}));
    // In the record order pellux-busy, busy, pause, idle, error, busy and idle hold 1. The error
    // value 2 comes after the unknown name and is not stored.
    EXPECT_EQ(statusTrap.kind, MessageKind::StatusTrap);
    EXPECT_EQ(statusTrap.record, (Bytes{0, 1, 0, 1, 0}));

    // For the other kinds, a name outside the message's own list rejects the whole message and
    // leaves no record; for example, a status-trap name inside a get-status reply.
    const struct {
        const char* what;
        Bytes message;
    } kRejected[] = {
        {"discovery reply", response({dev("std-scan-discovery-uid", pattern(8), 0x0B),
                                      dev("std-scan-discovery-colour", be32(1)),
                                      dev("std-scan-discovery-ip", be32(1))})},
        {"get-status reply", response({dev("std-scan-getstatus-scanner-busy", {1}, 0x02),
                                       dev("std-scan-statustrap-scanner-idle", {1}, 0x02)})},
        {"subscribe reply", response({cli("std-scan-subscribe-response", be32(0), 0x05),
                                      cli("std-scan-subscribe-extra", be32(0))})},
        {"unsubscribe reply", response({cli("std-scan-unsubscribe-response", be32(0), 0x05),
                                        cli("std-scan-subscribe-response", be32(0))})},
        {"location trap", trap({dev("std-scan-capabilitytrap-location", text("x"), 0x0B),
                                dev("std-scan-capabilitytrap-ip", pattern(8), 0x0B)})},
        {"connection request", trap({dev("std-scan-request-tcp-connection", pattern(8), 0x0B),
                                     dev("std-scan-startuptrap-uid", pattern(8), 0x0B)})},
        // Another message's attribute does not belong to this one.
        {"page start", request({cli("std-scan-page-start", {0}, 0x02),
                                cli("std-scan-document-x1", beFloat(1), 0x07)})},
        {"session open", request({cli("std-scan-session-open", {0}, 0x02),
                                  cli("std-scan-session-end", {0}, 0x02)})},
    };
    for (const auto& c : kRejected) {
        ParsedMessage parsed = parse(c.message);
        EXPECT_EQ(parsed.kind, MessageKind::Rejected) << c.what;
        EXPECT_FALSE(parsed.hasRecord()) << c.what;
    }
}

// The matching rule itself: a received name matches a listed one it begins, ignoring the case
// of letters, wherever in the name a difference of case or letter lies.
TEST(CodecParse, NameMatchesIsACaseBlindLeadingPart) {
    const std::string listed = "std-scan-page-start-widthpixel";  // 30 characters
    const struct {
        std::string received;
        bool matches;
    } kCases[] = {
        {listed, true},
        {"", true},
        {"std-sca", true},   // within the first eight bytes
        {"std-scan", true},  // exactly one word
        {"std-scan-page-start", true},
        {"STD-SCAN-PAGE-START-WIDTHPIXEL", true},
        {"std-scan-PAGE-start-widthpixel", true},  // case differs in a later word only
        {"std-scan-page-start-widthpixeL", true},  // and in the last, short piece
        {listed + "s", false},                     // longer than the listed name
        {"std-scan-page-start-widthpixem", false},
        {"std-scan-page-stop", false},
        {"std_scan", false},
        {"STD-SCAN-PAGE-START-WIDTHPIXEX", false},
        {std::string("std-scan\0page", 13), false},
        // Only letters fold: '@' and '`' are not 'A'-'Z' and 'a'-'z' less 32.
        {"std-scan-page-start-widthpixe@", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(nameMatches(c.received, listed), c.matches) << c.received;
    }
    // A received name shorter than the listed one matches when its eight letters equal the first
    // eight, ignoring case.
    EXPECT_TRUE(nameMatches("abcdefgh", "ABCDEFGHI"));
    // '`' (0x60) and '@' (0x40) differ by exactly 32, as case pairs do, yet they do not fold
    // because neither is a letter.
    EXPECT_FALSE(nameMatches("abcdefgh`", "ABCDEFGH@"));
}

TEST(CodecParse, NameMatching) {
    // An empty name begins every listed name, so it opens the first listed message of its class
    // and group tag. That is a session open among requests, a discovery or subscribe reply among
    // responses depending on the group tag, and a status trap among traps.
    const struct {
        Bytes message;
        MessageKind kind;
    } kCases[] = {
        {request({cli("STD-SCAN-SESSION-OPEN", {0}, 0x02)}), MessageKind::SessionOpen},
        {request({cli("Std-Scan-Job-Cancel", {0}, 0x02)}), MessageKind::JobCancel},
        // A leading part matches the first listed name it begins.
        {request({cli("std-scan-page", {0}, 0x02)}), MessageKind::PageStart},
        {request({cli("std-scan-session", {0}, 0x02)}), MessageKind::SessionOpen},
        {request({cli("", {0}, 0x02)}), MessageKind::SessionOpen},
        {response({dev("", pattern(8), 0x0B)}), MessageKind::DiscoveryReply},
        {response({cli("", be32(0), 0x05)}), MessageKind::SubscribeReply},
        {response({dev("std-scan-get", be32(5))}), MessageKind::GetTimeoutReply},
        {trap({dev("std-scan-capabilitytrap-", text("x"), 0x0B)}), MessageKind::LocationTrap},
        {trap({dev("", {1}, 0x02)}), MessageKind::StatusTrap},
        // A longer name is not a match, nor is the right name under another group tag.
        {request({cli("std-scan-session-open-now", {0}, 0x02)}), MessageKind::Unrecognised},
        {request({dev("std-scan-session-open", {0}, 0x02)}), MessageKind::Unrecognised},
        {request({cli("std-scan-scandata-error", be32(0))}), MessageKind::Unrecognised},
        {response({cli("std-scan-gettimeout-timeout", be32(1))}), MessageKind::Unrecognised},
        {trap({cli("std-scan-statustrap-scanner-busy", {1}, 0x02)}), MessageKind::Unrecognised},
        // Names are looked up only among the messages of their class.
        {trap({dev("std-scan-gettimeout-timeout", be32(1))}), MessageKind::Unrecognised},
        {response({dev("std-scan-notifytimeout-timeout", be32(1))}), MessageKind::Unrecognised},
        {request({cli("std-scan-subscribe-response", be32(0), 0x05)}), MessageKind::Unrecognised},
        // Only a message's own first name opens it.
        {request({cli("std-scan-page-widthpixel", be32(1))}), MessageKind::Unrecognised},
        {request({cli("std-scan-getclientpref-application-name", text("1A"), 0x0B)}),
         MessageKind::Unrecognised},
        {response({dev("whatever", be32(1))}), MessageKind::Unrecognised},
    };
    // Failures report the case index because the cases have no names.
    for (size_t i = 0; i < std::size(kCases); ++i) {
        ParsedMessage parsed = parse(kCases[i].message);
        EXPECT_EQ(parsed.kind, kCases[i].kind) << "case " << i;
        // Unrecognised messages never carry a record.
        if (parsed.kind == MessageKind::Unrecognised) {
            EXPECT_FALSE(parsed.hasRecord()) << "case " << i;
        }
    }

    // The prefix rule also applies inside a message: "std-scan-document-x" is x1.
    ParsedMessage doc = parse(request({cli("std-scan-document-start", {0}, 0x02),
                                       cli("STD-SCAN-DOCUMENT-X", beFloat(3.0f), 0x07)}));
    // "STD-SCAN-DOCUMENT-X" begins x1, x2 and xresolution alike; x1 is listed first, so it takes
    // the value.
    ASSERT_EQ(doc.kind, MessageKind::DocumentStart);
    EXPECT_EQ(recordOf<DocumentStartRecord>(doc).x1, 3.0f);
}

// Builds a bare 8-byte header with the given class and declared body length, for messages the
// fixture helpers would not produce.
Bytes header(uint8_t messageClass, uint32_t bodyLength) {
    Bytes h = {0x03, 0x01, messageClass, 0x02};
    Bytes length = be32(bodyLength);
    h.insert(h.end(), length.begin(), length.end());
    return h;
}

// Drops bytes from the end without changing the declared length, so the header promises more than
// arrives.
Bytes cut(Bytes m, size_t dropped) {
    m.resize(m.size() - dropped);
    return m;
}

TEST(CodecParse, MalformedMessagesAreRejected) {
    Bytes sessionOpen = request({cli("std-scan-session-open", {0}, 0x02)});
    Bytes wrongClass = sessionOpen;
    wrongClass[2] = 0x03;
    // The name element declares 9 bytes, but only 2 follow inside the 5-byte body.
    Bytes nameRunsPast = header(0x01, 5);
    nameRunsPast.insert(nameRunsPast.end(), {0x22, 0x00, 0x09, 's', 't'});
    Bytes getTimeout = response({dev("std-scan-gettimeout-timeout", be32(600))});

    // Cutting 2 bytes removes half of the 4-byte timeout value. Cutting 5 removes the whole value
    // and one of its three header bytes. A single body byte cannot hold a 3-byte element header.
    const struct {
        const char* what;
        Bytes message;
    } kCases[] = {
        {"empty", {}},
        {"header only", header(0x01, 0)},
        {"header declaring a body that did not arrive", header(0x01, 40)},
        {"unknown class", wrongClass},
        {"class zero",
         [&] {
             Bytes m = sessionOpen;
             m[2] = 0;
             return m;
         }()},
        {"one body byte",
         [] {
             Bytes m = header(0x04, 1);
             m.push_back(0x25);
             return m;
         }()},
        {"first name runs past the end", nameRunsPast},
        {"value element missing",
         request({}, {0x22, 0x00, 0x13, 's', 't', 'd', '-', 's', 'c', 'a', 'n',
                      '-',  'j',  'o',  'b', '-', 'c', 'a', 'n', 'c', 'e', 'l'})},
        {"value element cut short", cut(getTimeout, 2)},
        {"value header cut short", cut(getTimeout, 5)},
        {"two stray bytes after the last attribute",
         [&] {
             Bytes m = request({cli("std-scan-session-end", {0}, 0x02)}, {0x22, 0x00});
             return m;
         }()},
    };
    // Each malformed message must come back Rejected, with no record.
    for (const auto& c : kCases) {
        ParsedMessage parsed = parse(c.message);
        EXPECT_EQ(parsed.kind, MessageKind::Rejected) << c.what;
        EXPECT_FALSE(parsed.hasRecord()) << c.what;
    }
}

TEST(CodecParse, BodyLengthBoundsTheMessage) {
    // Bytes beyond the declared body are not part of the message.
    Bytes m = response({dev("std-scan-gettimeout-timeout", be32(600))});
    // Six bytes past the body are ignored, because the header's length ends the message before
    // them.
    Bytes withTrailer = m;
    withTrailer.insert(withTrailer.end(), {0x25, 0x00, 0x03, 'x', 'y', 'z'});
    ParsedMessage parsed = parse(withTrailer);
    EXPECT_EQ(parsed.kind, MessageKind::GetTimeoutReply);
    EXPECT_EQ(recordOf<TimeoutValue>(parsed), 600u);

    // A status trap cut inside its last element keeps the values before it.
    Bytes statusTrap = trap({dev("std-scan-statustrap-scanner-busy", {1}, 0x02),
                             dev("std-scan-statustrap-scanner-error", {2}, 0x02)});
    // Dropping 2 bytes leaves the error element with only 2 of its 3 header bytes. Busy is kept at
    // index 1, and error stays 0.
    ParsedMessage cutTrap = parse(cut(statusTrap, 2));
    EXPECT_EQ(cutTrap.kind, MessageKind::StatusTrap);
    EXPECT_EQ(cutTrap.record, (Bytes{0, 1, 0, 0, 0}));
}

TEST(CodecParse, ValueWidths) {
    // Short integers fill the leading bytes; long values are cut to their field.
    const struct {
        const char* what;
        Bytes value;
        uint32_t expected;
    } kTimeouts[] = {
        {"empty", {}, 0},
        {"one byte", {0x12}, 0x12000000},
        {"two bytes", {0x12, 0x34}, 0x12340000},
        {"three bytes", {0x12, 0x34, 0x56}, 0x12345600},
        {"four bytes", {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"six bytes", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0x12345678},
    };
    for (const auto& c : kTimeouts) {
        ParsedMessage parsed = parse(response({dev("std-scan-gettimeout-timeout", c.value)}));
        ASSERT_EQ(parsed.kind, MessageKind::GetTimeoutReply) << c.what;
        EXPECT_EQ(recordOf<TimeoutValue>(parsed), c.expected) << c.what;
    }

    ParsedMessage doc =
        parse(request({cli("std-scan-document-start", {0}, 0x02),
                       cli("std-scan-document-xresolution", {0xAB}, 0x04),
                       cli("std-scan-document-yresolution", be32(0x01020304)),
                       cli("std-scan-document-brightness", {7, 8, 9}, 0x02),
                       cli("std-scan-document-application-name", Bytes(40, 'n'), 0x0B)}));
    ASSERT_EQ(doc.kind, MessageKind::DocumentStart);
    auto r = recordOf<DocumentStartRecord>(doc);
    // One byte in a 16-bit field places 0xAB high, giving 0xAB00. Four bytes keep only the first
    // two, giving 0x0102.
    EXPECT_EQ(r.xResolution, 0xAB00);
    EXPECT_EQ(r.yResolution, 0x0102);
    EXPECT_EQ(r.brightness, 7);
    // The two extra brightness bytes do not spill into spare33, the three bytes after brightness.
    EXPECT_EQ(bytesOf(r.spare33, 3), Bytes(3, 0));
    // A 40-byte application name keeps 31 bytes, and the next destination stays empty.
    EXPECT_EQ(bytesOf(r.destinations[0], 31), Bytes(31, 'n'));
    EXPECT_EQ(bytesOf(r.destinations[1], 31), Bytes(31, 0));

    // Raw values longer than their field: the first bytes, and the next field untouched.
    ParsedMessage discovery =
        parse(response({dev("std-scan-discovery-model-name", Bytes(50, 'M'), 0x0B),
                        dev("std-scan-discovery-uid", pattern(12), 0x0B),
                        dev("std-scan-discovery-unit", {1, 2, 3}, 0x0B)}));
    ASSERT_EQ(discovery.kind, MessageKind::DiscoveryReply);
    auto d = recordOf<DiscoveryRecord>(discovery);
    // 50 model-name bytes keep 41, and a 12-byte uid keeps 8. The fields after each,
    // firmwareVersion and xResolutionFlags, stay zero, and unit keeps 2 of its 3 bytes.
    EXPECT_EQ(bytesOf(d.modelName, 41), Bytes(41, 'M'));
    EXPECT_EQ(bytesOf(d.firmwareVersion, 21), Bytes(21, 0));
    EXPECT_EQ(bytesOf(d.uniqueId, 8), pattern(8));
    EXPECT_EQ(d.xResolutionFlags, 0u);
    EXPECT_EQ(bytesOf(d.unit, 2), (Bytes{1, 2}));

    // Raw records are cut or padded to their fixed size. Location keeps 52 bytes, firmware 20 and
    // the application name 31, while a 4-byte address trap is padded with zeros to 8.
    const struct {
        Bytes message;
        MessageKind kind;
        Bytes expected;
    } kRaw[] = {
        {trap({dev("std-scan-capabilitytrap-location", pattern(60), 0x0B)}),
         MessageKind::LocationTrap, pattern(52)},
        {trap({dev("std-scan-capabilitytrap-firmware-version", pattern(30), 0x0B)}),
         MessageKind::FirmwareTrap, pattern(20)},
        {trap({dev("std-scan-capabilitytrap-ip", pattern(4), 0x0A)}), MessageKind::AddressTrap,
         Bytes{1, 2, 3, 4, 0, 0, 0, 0}},
        {request({cli("std-scan-getclientpref", {0}, 0x02),
                  cli("std-scan-getclientpref-application-name", pattern(45), 0x0B)}),
         MessageKind::ClientPrefAppRequest, pattern(31)},
    };
    for (const auto& c : kRaw) {
        ParsedMessage parsed = parse(c.message);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.record, c.expected);
    }
}

// Builds a scan-data block: marker byte, flags, two-byte id and four-byte declared length, an
// 8-byte header in all, followed by the data.
Bytes block(uint8_t flags, uint16_t id, uint32_t declared, const Bytes& data) {
    Bytes b = {kDataBlockMarker, flags};
    Bytes idBytes = be16(id);
    Bytes length = be32(declared);
    b.insert(b.end(), idBytes.begin(), idBytes.end());
    b.insert(b.end(), length.begin(), length.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The attribute that opens a scan-data message; its four-byte value becomes the record's progress.
Attr scanDataError(uint32_t value) {
    return {kData, "std-scan-scandata-error", 0x06, be32(value)};
}

TEST(CodecParse, ScanData) {
    Bytes data = pattern(1000);
    // 1000 data bytes with a matching declared length arrive whole.
    ParsedMessage parsed = parse(request({scanDataError(7)}, block(0x00, 0x1234, 1000, data)));
    ASSERT_EQ(parsed.kind, MessageKind::ScanData);
    auto record = parsed.recordAs<ScanDataRecord>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->progress, 7);
    EXPECT_EQ(record->blockFlags, 0);
    EXPECT_EQ(record->blockId, 0x1234);
    EXPECT_EQ(record->length, 1000u);
    EXPECT_EQ(bytesOf(record->data, 1000), data);
    // The byte just past the data stays zero.
    EXPECT_EQ(record->data[1000], 0);

    // The "no response wanted" flag is passed on; the record is still produced.
    parsed = parse(request({scanDataError(0)}, block(0x80, 1, 3, {9, 9, 9})));
    ASSERT_EQ(parsed.kind, MessageKind::ScanData);
    EXPECT_EQ(parsed.recordAs<ScanDataRecord>()->blockFlags, 0x80);

    // A leading part of the name, in capitals, is still scan data.
    parsed = parse(request({{kData, "STD-SCAN-SCANDATA", 0x06, be32(0)}}, block(0, 2, 1, {5})));
    EXPECT_EQ(parsed.kind, MessageKind::ScanData);
    EXPECT_TRUE(parsed.hasRecord());
}

TEST(CodecParse, ScanDataLengthsAndMissingBlocks) {
    // Data runs to the end of the message: a declared length below that is kept, one above it
    // is cut to what arrived.
    ParsedMessage shortDeclared = parse(request({scanDataError(0)}, block(0, 1, 2, pattern(5))));
    // The declared length of 2 is kept, yet all 5 bytes that arrived are copied into data.
    auto r = shortDeclared.recordAs<ScanDataRecord>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, 2u);
    EXPECT_EQ(bytesOf(r->data, 5), pattern(5));

    ParsedMessage overDeclared =
        parse(request({scanDataError(0)}, block(0, 1, 0xFFFFFFFF, pattern(5))));
    r = overDeclared.recordAs<ScanDataRecord>();
    ASSERT_TRUE(r);
    // A declared 0xFFFFFFFF is cut to the 5 bytes that arrived.
    EXPECT_EQ(r->length, 5u);

    // The largest session message: 80000 bytes in all, so 80000 - 22 - 23 - 4 data bytes.
    size_t dataBytes = kMaxSessionMessage - 22 - 23 - 4;
    // The 22 bytes are the 8-byte message header, two 3-byte element headers and the 8-byte block
    // header; 23 is the name's length and 4 the value's. That leaves 79951 data bytes.
    Bytes big = pattern(dataBytes);
    Bytes largest = request({scanDataError(0)}, block(0, 1, uint32_t(dataBytes), big));
    // Confirms the arithmetic: the built message is exactly kMaxSessionMessage bytes.
    ASSERT_EQ(largest.size(), kMaxSessionMessage);
    r = parse(largest).recordAs<ScanDataRecord>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, dataBytes);
    EXPECT_EQ(bytesOf(r->data, dataBytes), big);

    // More than a record holds is cut to the record.
    Bytes huge = pattern(kScanDataMax + 100);
    r = parse(request({scanDataError(0)}, block(0, 1, uint32_t(huge.size()), huge)))
            .recordAs<ScanDataRecord>();
    ASSERT_TRUE(r);
    // Only the first kScanDataMax bytes are kept.
    EXPECT_EQ(r->length, kScanDataMax);
    EXPECT_EQ(bytesOf(r->data, kScanDataMax), Bytes(huge.begin(), huge.begin() + kScanDataMax));

    // In each case the message still opens with the scan-data name, so it keeps the ScanData kind.
    // The block is absent, has the wrong marker, has only 6 of its 8 header bytes, or is replaced
    // by another attribute, so no record is produced.
    const struct {
        const char* what;
        Bytes message;
    } kWithoutRecord[] = {
        {"nothing after the attribute", request({scanDataError(0)})},
        {"another byte than 0xA0", request({scanDataError(0)}, {0xA1, 0, 0, 1, 0, 0, 0, 1, 5})},
        {"block header cut short", request({scanDataError(0)}, {0xA0, 0, 0, 1, 0, 0})},
        {"an attribute where the block belongs",
         request({scanDataError(0), cli("std-scan-session-open", {0}, 0x02)})},
    };
    for (const auto& c : kWithoutRecord) {
        ParsedMessage parsed = parse(c.message);
        EXPECT_EQ(parsed.kind, MessageKind::ScanData) << c.what;
        EXPECT_FALSE(parsed.hasRecord()) << c.what;
    }

    // Without a complete first attribute there is nothing to recognise.
    Bytes valueCut = request({scanDataError(0)});
    // Dropping one value byte leaves the opening attribute incomplete, so the message is rejected
    // instead of being classed as scan data.
    valueCut.resize(valueCut.size() - 1);
    EXPECT_EQ(parse(valueCut).kind, MessageKind::Rejected);
}

}  // namespace
}  // namespace pellux
