/*
 * Checks the bytes MessageCodec::Build writes for each builder type against layouts computed by
 * hand. Every case goes through build(), which builds into a zero-filled buffer and checks the
 * 8-byte header. That header is 0x03, 0x01, a class byte, 0x02, then the body length as a
 * big-endian value. build() then splits the body into elements, each one tag byte, a two-byte
 * big-endian length and that many content bytes. Each attribute is a name element followed by a
 * value element, so the tests find names at even positions and values at odd ones. The request
 * types checked here carry class 0x01 and the responses carry 0x02.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "protocol/md5.h"
#include "protocol/tests/message_fixture.h"

namespace pellux {
namespace {

using test::Bytes;

// One body element as build() splits it: the tag byte and the content that followed its two length
// bytes.
struct Element {
    uint8_t tag;
    Bytes content;
    // The content as raw characters, used to compare names and text values; any NUL bytes stay in
    // the string.
    std::string text() const { return std::string(content.begin(), content.end()); }
};

// The default of -1 matches Build's failure code, and elements stays empty whenever status is
// nonzero.
struct Built {
    int32_t status = -1;
    Bytes bytes;
    std::vector<Element> elements;
};

// Builds into a zero-filled 1500-byte buffer and splits the result into its elements,
// checking the header on the way.
Built build(const MessageCodec& codec, BuilderType type, const void* value) {
    Built result;
    Bytes buffer(kMessageBufferSize, 0);
    // Seeded with a value no message here has, so the failure branch can tell that Build wrote 0
    // and did not just leave the variable alone.
    uint32_t length = 12345;
    result.status = codec.Build(type, value, &length, buffer);
    if (result.status != 0) {
        EXPECT_EQ(length, 0u);
        return result;
    }
    // A successful message must be longer than its header and must fit the buffer it was built
    // into.
    EXPECT_GT(length, kHeaderSize);
    EXPECT_LE(length, kMessageBufferSize);
    result.bytes.assign(buffer.begin(), buffer.begin() + length);
    const Bytes& m = result.bytes;
    EXPECT_EQ(m[0], 0x03);
    EXPECT_EQ(m[1], 0x01);
    EXPECT_EQ(m[3], 0x02);
    // Bytes 4 to 7 count the body only, so a 34-byte message declares 26.
    EXPECT_EQ(getBigEndian32(&m[4]), length - 8);
    // Walks the body one element at a time; each step consumes 3 header bytes plus the declared
    // content length, and the EXPECT_LE checks flag an element that runs past the message.
    for (size_t at = 8; at < m.size();) {
        EXPECT_LE(at + 3, m.size());
        // The length is big-endian: bytes 0x01 0x2C give 300.
        size_t n = size_t(m[at + 1]) << 8 | m[at + 2];
        EXPECT_LE(at + 3 + n, m.size());
        result.elements.push_back({m[at], Bytes(m.begin() + at + 3, m.begin() + at + 3 + n)});
        at += 3 + n;
    }
    // The rest of the buffer is left as the caller zeroed it.
    for (size_t i = length; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0) << "offset " << i;
    return result;
}

// Each single-attribute request is a name element with tag 0x25, then a one-byte value 0 with tag
// 0x02. "std-scan-gettimeout" has 19 characters, so the message is 8 + 3 + 19 + 3 + 1 = 34 bytes.
TEST(CodecBuild, SingleAttributeRequestsAreExactBytes) {
    MessageCodec codec;
    const struct {
        BuilderType type;
        const char* name;
        size_t size;
    } kCases[] = {
        {BuilderType::GetTimeoutRequest, "std-scan-gettimeout", 34},
        {BuilderType::GetStatusRequest, "std-scan-getstatus", 33},
        {BuilderType::FindDeviceRequest, "std-scan-find-device-uid", 39},
    };
    for (const auto& c : kCases) {
        Built b = build(codec, c.type, nullptr);
        ASSERT_EQ(b.status, 0);
        // Header with class 0x01; the body length is appended after it below.
        Bytes expected = {0x03, 0x01, 0x01, 0x02};
        // The high length byte is 0 because every name here is under 256 characters.
        Bytes body = {0x25, 0x00, uint8_t(std::strlen(c.name))};
        body.insert(body.end(), c.name, c.name + std::strlen(c.name));
        // Value element: tag 0x02, length 1, value byte 0.
        body.insert(body.end(), {0x02, 0x00, 0x01, 0x00});
        Bytes length = test::be32(uint32_t(body.size()));
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(b.bytes, expected) << c.name;
        EXPECT_EQ(b.bytes.size(), c.size) << c.name;
    }
}

// With every filter field zero, the request asks for all scanners. The address is not used as a
// filter, so both addresses give the same 70 bytes: 8 + (3+22) + (3+1) + (3+23) + (3+4).
TEST(CodecBuild, DiscoveryForEveryScannerIgnoresTheTargetAddress) {
    MessageCodec codec;
    for (uint32_t address : {0u, 0xC0A80105u}) {
        DiscoveryRecord filter{};
        filter.address = address;
        Built b = build(codec, BuilderType::DiscoveryRequest, &filter);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.bytes.size(), 70u);
        EXPECT_EQ(b.bytes[2], 0x01);
        ASSERT_EQ(b.elements.size(), 4u);
        EXPECT_EQ(b.elements[0].tag, 0x25);
        EXPECT_EQ(b.elements[0].text(), "std-scan-discovery-all");
        EXPECT_EQ(b.elements[1].tag, 0x02);
        EXPECT_EQ(b.elements[1].content, Bytes{0x00});
        EXPECT_EQ(b.elements[2].text(), "std-scan-discovery-type");
        EXPECT_EQ(b.elements[3].tag, 0x06);
        EXPECT_EQ(b.elements[3].content, test::be32(1));
    }
}

TEST(CodecBuild, DiscoveryFilterSendsOneAttributePerSetField) {
    MessageCodec codec;

    // Each nonzero filter field adds one name/value pair, so a single set field yields exactly two
    // elements.
    DiscoveryRecord onlyBwY{};
    onlyBwY.bwYResolutionFlags = 0x0102;
    Built b = build(codec, BuilderType::DiscoveryRequest, &onlyBwY);
    ASSERT_EQ(b.elements.size(), 2u);
    EXPECT_EQ(b.elements[0].text(), "std-scan-discovery-bw-yresolution-flag");
    EXPECT_EQ(b.elements[1].tag, 0x06);
    EXPECT_EQ(b.elements[1].content, test::be32(0x0102));

    // UTF-16LE "Lab" followed by NUL: six bytes, no terminator.
    DiscoveryRecord onlyLocation{};
    const uint8_t lab[] = {'L', 0, 'a', 0, 'b', 0};
    std::memcpy(onlyLocation.location, lab, sizeof lab);
    b = build(codec, BuilderType::DiscoveryRequest, &onlyLocation);
    ASSERT_EQ(b.elements.size(), 2u);
    EXPECT_EQ(b.elements[0].text(), "std-scan-discovery-location");
    EXPECT_EQ(b.elements[1].tag, 0x0D);
    // The value stops before the two zero bytes, giving 6 bytes of content under tag 0x0D.
    EXPECT_EQ(b.elements[1].content, Bytes(lab, lab + 6));

    // A location filling the whole field is sent whole and no further.
    DiscoveryRecord fullLocation{};
    std::memset(fullLocation.location, 'x', sizeof fullLocation.location);
    b = build(codec, BuilderType::DiscoveryRequest, &fullLocation);
    ASSERT_EQ(b.elements.size(), 2u);
    // All 108 bytes go out because no zero pair ends the field early.
    EXPECT_EQ(b.elements[1].content.size(), 108u);

    // The fields are set in a different order from the one they come out in. The codec always
    // emits xresolution, then max-height, brightness-step and paper-size-detect, whatever order
    // they were assigned in.
    DiscoveryRecord several{};
    several.maxHeight = 7;
    several.xResolutionFlags = 1;
    several.brightnessStep = 9;
    several.paperDetectModes = 4;
    b = build(codec, BuilderType::DiscoveryRequest, &several);
    ASSERT_EQ(b.elements.size(), 8u);
    EXPECT_EQ(b.elements[0].text(), "std-scan-discovery-xresolution-flag");
    EXPECT_EQ(b.elements[2].text(), "std-scan-discovery-max-height");
    EXPECT_EQ(b.elements[4].text(), "std-scan-discovery-brightness-step");
    // The brightness step is one byte under tag 0x02, unlike the four-byte flag values under 0x06.
    EXPECT_EQ(b.elements[5].tag, 0x02);
    EXPECT_EQ(b.elements[5].content, Bytes{9});
    EXPECT_EQ(b.elements[6].text(), "std-scan-discovery-paper-size-detect");
}

// Fills a registration record with the fixed address 0xC0A80A14. strncpy leaves userId without a
// terminator when the id fills the whole field.
RegistrationRecord registration(const char* userId, uint32_t pin, uint32_t pinMode) {
    RegistrationRecord r{};
    std::strncpy(r.userId, userId, sizeof r.userId);
    r.pin = pin;
    r.address = 0xC0A80A14;  // 192.168.10.20
    r.pinMode = pinMode;
    return r;
}

// A subscribe with PIN mode 1 gives eight elements. The 185 bytes are 8 + 31 + 11 + 25 + 35 + 32 +
// 7 + 25 + 11, where the PIN value is 32 hex characters.
TEST(CodecBuild, SubscribeWithHashedPin) {
    MessageCodec codec;
    // The device id set here goes out unchanged as the uid value.
    codec.setDeviceId({0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x00, 0x00});
    RegistrationRecord r = registration("SCANUSER", 7, 1);
    Built b = build(codec, BuilderType::SubscribeRequest, &r);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.bytes.size(), 185u);
    EXPECT_EQ(b.bytes[2], 0x01);
    ASSERT_EQ(b.elements.size(), 8u);
    EXPECT_EQ(b.elements[0].tag, 0x22);
    EXPECT_EQ(b.elements[0].text(), "std-scan-subscribe-user-name");
    EXPECT_EQ(b.elements[1].tag, 0x0B);
    EXPECT_EQ(b.elements[1].text(), "SCANUSER");
    EXPECT_EQ(b.elements[2].text(), "std-scan-subscribe-pin");
    EXPECT_EQ(b.elements[3].tag, 0x0B);
    // Mode 1 sends the MD5 hex digest of the PIN written as at least four decimal digits, so 7
    // becomes "0007".
    EXPECT_EQ(b.elements[3].text(), md5Hex("0007"));
    EXPECT_EQ(b.elements[4].text(), "std-scan-subscribe-ip-address");
    EXPECT_EQ(b.elements[5].tag, 0x0A);
    // The address goes out most significant byte first: 0xC0A80A14 becomes 192, 168, 10, 20.
    EXPECT_EQ(b.elements[5].content, (Bytes{192, 168, 10, 20}));
    EXPECT_EQ(b.elements[6].text(), "std-scan-subscribe-uid");
    EXPECT_EQ(b.elements[7].tag, 0x0B);
    EXPECT_EQ(b.elements[7].content, (Bytes{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x00, 0x00}));
}

// In mode 1, PINs are padded to four digits but longer ones stay whole ("12345"). Modes 0 and 2
// send the number as a four-byte big-endian value under tag 0x06. Subscribe and unsubscribe encode
// the PIN in the same way.
TEST(CodecBuild, PinEncodingByMode) {
    MessageCodec codec;
    const struct {
        uint32_t pin;
        uint32_t mode;
        uint8_t tag;
        Bytes value;
    } kCases[] = {
        {5, 1, 0x0B, test::text(md5Hex("0005"))},
        {12345, 1, 0x0B, test::text(md5Hex("12345"))},
        {1234, 0, 0x06, test::be32(1234)},
        {1234, 2, 0x06, test::be32(1234)},
    };
    for (BuilderType type : {BuilderType::SubscribeRequest, BuilderType::UnsubscribeRequest}) {
        for (const auto& c : kCases) {
            RegistrationRecord r = registration("A1", c.pin, c.mode);
            Built b = build(codec, type, &r);
            ASSERT_EQ(b.elements.size(), 8u);
            EXPECT_EQ(b.elements[3].tag, c.tag) << c.pin << " mode " << c.mode;
            EXPECT_EQ(b.elements[3].content, c.value) << c.pin << " mode " << c.mode;
        }
    }
}

// Unsubscribe keeps the subscribe layout but uses its own names. Without setDeviceId, the uid
// value is eight zero bytes.
TEST(CodecBuild, UnsubscribeUsesItsOwnNamesAndAZeroDeviceIdByDefault) {
    MessageCodec codec;
    RegistrationRecord r = registration("USER", 1, 0);
    Built b = build(codec, BuilderType::UnsubscribeRequest, &r);
    ASSERT_EQ(b.elements.size(), 8u);
    EXPECT_EQ(b.elements[0].text(), "std-scan-unsubscribe-user-name");
    EXPECT_EQ(b.elements[2].text(), "std-scan-unsubscribe-pin");
    EXPECT_EQ(b.elements[4].text(), "std-scan-unsubscribe-ip-address");
    EXPECT_EQ(b.elements[6].text(), "std-scan-unsubscribe-uid");
    EXPECT_EQ(b.elements[7].content, Bytes(8, 0));
}

TEST(CodecBuild, UserIdWithoutTerminatorStopsAtItsField) {
    MessageCodec codec;
    RegistrationRecord r = registration("", 1, 0);
    std::memset(r.userId, 'Z', sizeof r.userId);
    Built b = build(codec, BuilderType::SubscribeRequest, &r);
    ASSERT_EQ(b.elements.size(), 8u);
    // Twelve 'Z' bytes fill userId with no NUL, and the name value stops at the field's 12 bytes.
    EXPECT_EQ(b.elements[1].text(), std::string(12, 'Z'));
}

// Block shared by both client-pref tests. notSent is set, yet no element carries it, as the
// element counts below show. Only destinations 0 and 29 are filled.
ClientPrefBlock clientPref() {
    ClientPrefBlock block{};
    block.notSent = 0xDEADBEEF;
    block.x1 = 1.5f;
    block.y1 = 2.5f;
    block.x2 = 210.0f;
    block.y2 = 297.0f;
    block.xResolution = 300;
    block.yResolution = 600;
    block.composition = composition::kColor;
    block.brightness = 128;
    block.compression = compression::kJpeg;
    block.fileType = filetype::kPdf;
    block.paperDetectMode = 2;
    block.scannerType = 3;
    copyText(block.destinations[0], "1Word");
    copyText(block.destinations[29], "0Scans");
    return block;
}

// Without a reservation the response holds 12 fixed attributes and then the application list. Its
// names use tag 0x22, where the requests above use 0x25, and the class byte is 0x02.
TEST(CodecBuild, ClientPrefResponseWithApplicationList) {
    MessageCodec codec;
    ClientPrefBlock block = clientPref();
    Built b = build(codec, BuilderType::ClientPrefResponse, &block);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.bytes.size(), 1484u);
    EXPECT_EQ(b.bytes[2], 0x02);
    // The expected order is x1, x2, y1, y2, not the block's field order. Floats go out as
    // big-endian IEEE bytes, resolutions as two bytes and brightness as one.
    const struct {
        const char* name;
        uint8_t tag;
        Bytes value;
    } kExpected[] = {
        {"std-scan-getclientpref-x1", 0x07, test::beFloat(1.5f)},
        {"std-scan-getclientpref-x2", 0x07, test::beFloat(210.0f)},
        {"std-scan-getclientpref-y1", 0x07, test::beFloat(2.5f)},
        {"std-scan-getclientpref-y2", 0x07, test::beFloat(297.0f)},
        {"std-scan-getclientpref-xresolution", 0x04, test::be16(300)},
        {"std-scan-getclientpref-yresolution", 0x04, test::be16(600)},
        {"std-scan-getclientpref-image-composition", 0x06, test::be32(64)},
        {"std-scan-getclientpref-brightness", 0x02, Bytes{128}},
        {"std-scan-getclientpref-image-compression", 0x06, test::be32(32)},
        {"std-scan-getclientpref-file-type", 0x06, test::be32(4)},
        {"std-scan-getclientpref-paper-size-detect", 0x06, test::be32(2)},
        {"std-scan-getclientpref-scanner-type", 0x06, test::be32(3)},
    };
    // Twelve name/value pairs plus the list's name and value make 26 elements.
    ASSERT_EQ(b.elements.size(), 2 * std::size(kExpected) + 2);
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_EQ(b.elements[2 * i].tag, 0x22);
        EXPECT_EQ(b.elements[2 * i].text(), kExpected[i].name);
        EXPECT_EQ(b.elements[2 * i + 1].tag, kExpected[i].tag) << kExpected[i].name;
        EXPECT_EQ(b.elements[2 * i + 1].content, kExpected[i].value) << kExpected[i].name;
    }
    const Element& listName = b.elements[24];
    const Element& list = b.elements[25];
    EXPECT_EQ(listName.text(), "std-scan-getclientpref-application-list");
    EXPECT_EQ(list.tag, 0x0B);
    // The list value is the raw first 930 bytes of destinations, empty entries and NULs included,
    // under tag 0x0B.
    ASSERT_EQ(list.content.size(), 930u);
    EXPECT_EQ(0, std::memcmp(list.content.data(), block.destinations, 930));
}

// A nonzero reservation replaces the application list with a four-byte value: 1484 - (3+39) -
// (3+930) + (3+34) + (3+4) = 553.
TEST(CodecBuild, ClientPrefResponseWithReservation) {
    MessageCodec codec;
    ClientPrefBlock block = clientPref();
    block.reservation = 0x01020304;
    Built b = build(codec, BuilderType::ClientPrefResponse, &block);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.bytes.size(), 553u);
    ASSERT_EQ(b.elements.size(), 26u);
    EXPECT_EQ(b.elements[24].text(), "std-scan-getclientpref-reservation");
    EXPECT_EQ(b.elements[25].tag, 0x06);
    EXPECT_EQ(b.elements[25].content, test::be32(0x01020304));
}

// The 72 bytes are 8 + (3+20) + (3+2) + (3+26) + (3+4). The block id goes back as two big-endian
// bytes under tag 0x04, followed by a response value of 0 under tag 0x05.
TEST(CodecBuild, ScanDataResponseEchoesTheBlockId) {
    MessageCodec codec;
    uint16_t blockId = 0x1234;
    Built b = build(codec, BuilderType::ScanDataResponse, &blockId);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.bytes.size(), 72u);
    EXPECT_EQ(b.bytes[2], 0x02);
    ASSERT_EQ(b.elements.size(), 4u);
    EXPECT_EQ(b.elements[0].text(), "std-scan-scandata-id");
    EXPECT_EQ(b.elements[1].tag, 0x04);
    EXPECT_EQ(b.elements[1].content, (Bytes{0x12, 0x34}));
    EXPECT_EQ(b.elements[2].text(), "std-scan-scandata-response");
    EXPECT_EQ(b.elements[3].tag, 0x05);
    EXPECT_EQ(b.elements[3].content, test::be32(0));
}

TEST(CodecBuild, StatusResponses) {
    MessageCodec codec;
    const struct {
        BuilderType type;
        const char* name;
    } kCases[] = {
        {BuilderType::SessionOpenResponse, "std-scan-session-open-response"},
        {BuilderType::DocumentStartResponse, "std-scan-document-start-response"},
        {BuilderType::PageStartResponse, "std-scan-page-start-response"},
        {BuilderType::PageEndResponse, "std-scan-page-end-response"},
        {BuilderType::DocumentEndResponse, "std-scan-document-end-response"},
        {BuilderType::SessionEndResponse, "std-scan-session-end-response"},
        {BuilderType::JobCancelResponse, "std-scan-job-cancel-response"},
    };
    // Each status response is built once with a status and once with a null pointer; a null
    // pointer sends 0 and does not fail.
    for (const auto& c : kCases) {
        int32_t status = 1;
        Built given = build(codec, c.type, &status);
        Built absent = build(codec, c.type, nullptr);
        for (const Built* b : {&given, &absent}) {
            ASSERT_EQ(b->status, 0) << c.name;
            EXPECT_EQ(b->bytes[2], 0x02);
            ASSERT_EQ(b->elements.size(), 2u) << c.name;
            EXPECT_EQ(b->elements[0].tag, 0x22);
            EXPECT_EQ(b->elements[0].text(), c.name);
            EXPECT_EQ(b->elements[1].tag, 0x05);
            // For example, "std-scan-session-open-response" has 30 characters, giving 8 + 3 + 30 +
            // 3 + 4 = 48 bytes.
            EXPECT_EQ(b->bytes.size(), 8 + 3 + std::strlen(c.name) + 3 + 4);
        }
        EXPECT_EQ(given.elements[1].content, test::be32(1)) << c.name;
        EXPECT_EQ(absent.elements[1].content, test::be32(0)) << c.name;
    }
    int32_t negative = -3;
    Built b = build(codec, BuilderType::JobCancelResponse, &negative);
    // A negative status goes out in two's complement: -3 is FF FF FF FD.
    EXPECT_EQ(b.elements[1].content, (Bytes{0xFF, 0xFF, 0xFF, 0xFD}));
}

TEST(CodecBuild, NothingIsBuiltForUnknownTypesOrMissingRecords) {
    MessageCodec codec;
    // Type values outside the builder's set fail with -1, and build() also checks that the length
    // was reset to 0.
    for (int32_t type : {0, 6, 9, 13, 19, 100, -1})
        EXPECT_EQ(build(codec, BuilderType(type), nullptr).status, -1) << type;
    // These types read a record, so a null pointer fails instead of building a default message.
    for (BuilderType type : {BuilderType::DiscoveryRequest, BuilderType::SubscribeRequest,
                             BuilderType::UnsubscribeRequest, BuilderType::ClientPrefResponse,
                             BuilderType::ScanDataResponse}) {
        EXPECT_EQ(build(codec, type, nullptr).status, -1) << int(type);
    }
}

// A buffer shorter than the message is never written past its end (the sanitizer build
// checks the bytes after it), and the build reports failure.
TEST(CodecBuild, ShortBufferIsRefused) {
    MessageCodec codec;
    ClientPrefBlock block = clientPref();
    // 1483 is one byte short of the 1484-byte client-pref response; sizes 0, 7 and 8 cannot hold
    // even the header and one element.
    for (size_t size : {0u, 7u, 8u, 20u, 1483u}) {
        std::vector<uint8_t> buffer(size, 0);
        // Starting at 99 shows that a refused build resets the length to 0.
        uint32_t length = 99;
        EXPECT_EQ(codec.Build(BuilderType::ClientPrefResponse, &block, &length, buffer), -1)
            << size;
        EXPECT_EQ(length, 0u);
    }
    // A buffer of exactly the message size succeeds, so only the fit matters, not spare room.
    std::vector<uint8_t> exact(1484, 0);
    uint32_t length = 0;
    EXPECT_EQ(codec.Build(BuilderType::ClientPrefResponse, &block, &length, exact), 0);
    EXPECT_EQ(length, 1484u);
}

}  // namespace
}  // namespace pellux
