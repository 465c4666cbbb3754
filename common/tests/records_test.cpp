/*
 * Checks the byte layout of the record structs by writing named fields and reading raw bytes at
 * fixed offsets. It then checks the conversion of addresses to and from dotted text, and how
 * copyText and fieldText cut and terminate fixed-width text fields.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "common/records.h"

namespace pellux {
namespace {

// Writes through the named fields and checks the bytes land where the tables put them: a
// wrong offset or a wrong width breaks one of these.
template <typename T>
const uint8_t* bytes(const T& t) {
    return reinterpret_cast<const uint8_t*>(&t);
}

TEST(Records, DeviceRecordBytes) {
    DeviceRecord d{};
    d.index = 0x01020304;
    copyText(d.userId, "ABCDEFGH");
    d.pin = 9999;
    d.state = int32_t(DeviceState::Scanning);
    d.registrationTimeoutMs = 30000;
    d.discovery.uniqueId[0] = 0xAA;
    d.discovery.address = 0xC0A80105;
    copyText(d.discovery.modelName, "Model");
    copyText(d.discovery.firmwareVersion, "1.0");
    d.namingScheme = 1;
    copyText(d.filePrefix, "Office");
    copyText(d.saveFolder, "/home/u/Documents/");
    d.openAfterScan = 1;
    d.flags = 1;
    const uint8_t* b = bytes(d);
    // Offset 0 must hold the low byte of index, so this expectation assumes a little-endian host;
    // the wider reads below copy the bytes into a value instead.
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(std::memcmp(b + 69, "ABCDEFGH", 8), 0);
    // copyText fills all eight bytes of userId from 69 to 76, so byte 77 must be its terminator
    // and the field is wider than the text.
    EXPECT_EQ(b[77], 0);
    int32_t v;
    std::memcpy(&v, b + 80, 4);
    EXPECT_EQ(v, 9999);
    std::memcpy(&v, b + 88, 4);
    EXPECT_EQ(v, 6);
    std::memcpy(&v, b + 96, 4);
    EXPECT_EQ(v, 30000);
    EXPECT_EQ(b[100], 0xAA);
    uint32_t a;
    std::memcpy(&a, b + 268, 4);
    EXPECT_EQ(a, 0xC0A80105u);
    EXPECT_EQ(std::memcmp(b + 272, "Model", 6), 0);
    EXPECT_EQ(std::memcmp(b + 313, "1.0", 4), 0);
    EXPECT_EQ(b[336], 1);
    EXPECT_EQ(std::memcmp(b + 337, "Office", 7), 0);
    EXPECT_EQ(std::memcmp(b + 402, "/home/u/Documents/", 19), 0);
    std::memcpy(&v, b + 660, 4);
    EXPECT_EQ(v, 1);
    std::memcpy(&v, b + 664, 4);
    EXPECT_EQ(v, 1);
}

TEST(Records, RegistrationUserIdStaysTerminated) {
    DeviceRecord d{};
    copyText(d.userId, "ABCDEFGH");
    RegistrationRecord r{};
    std::memcpy(r.userId, d.userId, 8);
    // The eight copied bytes land at offset 8, and byte 16, left zero by value-initialisation,
    // keeps the ID terminated.
    EXPECT_EQ(bytes(r)[16], 0);
    EXPECT_EQ(std::memcmp(bytes(r) + 8, "ABCDEFGH", 8), 0);
    r.pinMode = 1;
    EXPECT_EQ(bytes(r)[36], 1);
}

TEST(Records, PreferenceRecordBytes) {
    auto p = std::make_unique<PreferenceRecord>();
    std::memset(p.get(), 0, sizeof *p);
    p->profiles[0].settings.xResolution = 300;
    p->profiles[0].settings.reservation = 1;
    copyText(p->profiles[0].destination, "1Viewer");
    copyText(p->profiles[0].settings.destinations[1], "0My Documents");
    p->available[0].inUse = 1;
    p->frontPanel[29].y2 = 1.0f;
    const uint8_t* b = bytes(*p);
    uint16_t r;
    // Profile 0's settings xResolution is expected at byte 84, written as 64 + 20.
    std::memcpy(&r, b + 64 + 20, 2);
    EXPECT_EQ(r, 300);
    EXPECT_EQ(b[1048], 1);
    EXPECT_EQ(std::memcmp(b + 1056, "1Viewer", 8), 0);
    // destinations[1] is expected 31 bytes past offset 116, one entry into the list.
    EXPECT_EQ(std::memcmp(b + 116 + 31, "0My Documents", 14), 0);
    EXPECT_EQ(b[12792], 1);
    float f;
    // frontPanel[29].y2 is expected in the four bytes that end at offset 48792.
    std::memcpy(&f, b + 48792 - 4, 4);
    EXPECT_EQ(f, 1.0f);
}

TEST(Records, ScanDataAndPageAndStatus) {
    auto s = std::make_unique<ScanDataRecord>();
    s->blockFlags = kBlockFlagNoResponse;
    s->blockId = 0x1234;
    s->length = kScanDataMax;
    s->data[kScanDataMax - 1] = 7;
    const uint8_t* b = bytes(*s);
    EXPECT_EQ(b[4], 0x80);
    // b[6] takes the low byte of blockId 0x1234, again on a little-endian host.
    EXPECT_EQ(b[6], 0x34);
    // The last data byte, data[kScanDataMax - 1], must sit at byte 80011.
    EXPECT_EQ(b[80011], 7);
    PageRecord pg{};
    pg.height = 2200;
    uint32_t h;
    std::memcpy(&h, bytes(pg) + 12, 4);
    EXPECT_EQ(h, 2200u);
    DeviceStatusRecord st{};
    st.scannerError = 1;
    EXPECT_EQ(bytes(st)[4], 1);
}

TEST(Records, AddressText) {
    struct Case {
        uint32_t address;
        const char* text;
    } cases[] = {
        {0xC0A80105, "192.168.1.5"},
        {0, "0.0.0.0"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0x0A000001, "10.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addressToText(c.address), c.text);
        EXPECT_EQ(addressFromText(c.text), c.address);
    }
    // Three octets, text without digits and a null pointer all give 0, the same value as 0.0.0.0.
    EXPECT_EQ(addressFromText("1.2.3"), 0u);
    EXPECT_EQ(addressFromText("junk"), 0u);
    EXPECT_EQ(addressFromText(nullptr), 0u);
}

TEST(Records, CopyTextCutsAndTerminates) {
    char field[5];
    // A five-byte field keeps four characters plus the terminator.
    copyText(field, "abcdefgh");
    EXPECT_STREQ(field, "abcd");
    EXPECT_EQ(fieldText(field), "abcd");
    char full[3] = {'x', 'y', 'z'};  // no terminator: read stops at the field's end
    EXPECT_EQ(fieldText(full), "xyz");
}

}  // namespace
}  // namespace pellux
