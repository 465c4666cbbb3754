/*
 * Google Test cases for the add-device wizard rules, from parsing addresses through the keystroke
 * filters and the Next checks to the byte layout of the filled records and the messages shown.
 * reply() builds zero-filled DiscoveryRecord values whose unique ID follows the address, and
 * texts() loads WizardTexts once for every test. Message expectations either come from those texts
 * or are literal English strings that assume the built-in texts. Table-driven tests stream each
 * case's input into its expectations, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ui/add_device_rules.h"
#include "ui_test_support.h"

namespace pellux::testing {
namespace {

// A function-local static, so the texts are loaded on first use and shared by all tests in the
// process.
const WizardTexts& texts() {
    static const WizardTexts t = WizardTexts::load();
    return t;
}

DiscoveryRecord reply(const char* model, uint32_t address, uint32_t exceptionFlags = 0) {
    DiscoveryRecord r;
    // Zero-filling matters because later tests compare whole records byte by byte.
    std::memset(&r, 0, sizeof r);
    // Copies at most one byte less than the field, so the model name always ends with a zero.
    std::strncpy(r.modelName, model, sizeof r.modelName - 1);
    r.address = address;
    r.exceptionFlags = exceptionFlags;
    // Byte 7 of the unique ID takes the low byte of the address, so replies with different
    // addresses also differ in ID.
    r.uniqueId[7] = uint8_t(address);
    return r;
}

TEST(AddDeviceRulesTest, DottedAddresses) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
        AddressTyping typing;
    };
    // Leading zeros are read as decimal ("010" is 10). Text that can still grow into an address is
    // Partial, while a blank, sign, letter, fifth part, empty part or part above 255 is Refused.
    const Case cases[] = {
        {"10.0.0.7", 0x0A000007u, AddressTyping::Complete},
        {"192.0.2.101", 0xC0000265u, AddressTyping::Complete},
        {"255.255.255.255", 0xFFFFFFFFu, AddressTyping::Complete},
        {"0.0.0.0", 0u, AddressTyping::Complete},
        {"010.000.000.007", 0x0A000007u, AddressTyping::Complete},
        {"", std::nullopt, AddressTyping::Partial},
        {"10.0", std::nullopt, AddressTyping::Partial},
        {"10.0.0.", std::nullopt, AddressTyping::Partial},
        {"10.0.0.256", std::nullopt, AddressTyping::Refused},
        {"10.0.0.1000", std::nullopt, AddressTyping::Refused},
        {"10.0.0.7.1", std::nullopt, AddressTyping::Refused},
        {"10..0.7", std::nullopt, AddressTyping::Refused},
        {" 10.0.0.7", std::nullopt, AddressTyping::Refused},
        {"10.0.0.7 ", std::nullopt, AddressTyping::Refused},
        {"-1.0.0.7", std::nullopt, AddressTyping::Refused},
        {"10.0.0.x", std::nullopt, AddressTyping::Refused},
        {"SCANNER", std::nullopt, AddressTyping::Refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseDottedAddress(c.text), c.value) << c.text;
        EXPECT_EQ(addressTyping(c.text), c.typing) << c.text;
    }
}

TEST(AddDeviceRulesTest, ScannerAddressChecks) {
    // The cases show 0, the all-ones address and a last byte of 255 refused, while a last byte of
    // 254 is accepted.
    EXPECT_TRUE(acceptableScannerAddress(0x0A000007u));
    EXPECT_TRUE(acceptableScannerAddress(0x0A0000FEu));
    EXPECT_FALSE(acceptableScannerAddress(0));
    EXPECT_FALSE(acceptableScannerAddress(0xFFFFFFFFu));
    EXPECT_FALSE(acceptableScannerAddress(0x0A0000FFu));
    EXPECT_FALSE(acceptableScannerAddress(0xC00002FFu));
}

TEST(AddDeviceRulesTest, BrowseListKeepsIdenticalRepliesOnceAndSameModelsApart) {
    BrowseList list;
    const DiscoveryRecord a = reply("KV-MF 4200", 0xC0000265u);
    const DiscoveryRecord b = reply("KV-MF 4200", 0xC0000266u);
    // add returns the new index, or nullopt for a reply equal to one already listed.
    EXPECT_EQ(list.add(a), 0);
    EXPECT_EQ(list.add(a), std::nullopt);
    EXPECT_EQ(list.add(b), 1);
    DiscoveryRecord changed = a;
    changed.firmwareVersion[0] = '2';
    // Same model and address but a different firmware version still counts as new, so entries are
    // not told apart by model or address alone.
    EXPECT_EQ(list.add(changed), 2);
    EXPECT_EQ(list.size(), 3);
    // at returns nullptr outside 0 to size - 1, on both sides.
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(addressTextOf(*list.at(1)), "192.0.2.102");
}

TEST(AddDeviceRulesTest, ModelNameFillingItsWholeFieldIsCutThere) {
    DiscoveryRecord r = reply("", 1);
    // No zero byte remains in the field, so modelNameOf has to stop at the field's size.
    std::memset(r.modelName, 'M', sizeof r.modelName);
    EXPECT_EQ(modelNameOf(r), std::string(sizeof r.modelName, 'M'));
}

TEST(AddDeviceRulesTest, SuggestedNames) {
    struct Case {
        const char* model;
        std::vector<std::string> registered;
        const char* suggested;
    };
    // A name taken in any letter case gets the first free "(n)" suffix; a taken suffixed name
    // alone, such as "mfp(1)", leaves the bare model name free.
    const Case cases[] = {
        {"MFP", {}, "MFP"},
        {"mfp", {"MFP", "MFP(1)"}, "mfp(2)"},
        {"MFP", {"Other", "mfp(1)"}, "MFP"},
        {"MFP", {"mfp", "Other"}, "MFP(1)"},
        {"MFP", {"MFP(1)", "MFP"}, "MFP(2)"},
        // Characters a name may not hold, control characters and leading blanks are left out.
        {"  KV/MF:4200*", {}, "KVMF4200"},
        {"A\tB\nC", {}, "ABC"},
        {"", {}, ""},
        {"", {""}, "(1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestName(c.model, c.registered), c.suggested) << c.model;
}

// A keystroke: the text before, after, the caret after it; what the filter shows.
struct Keystroke {
    const char* previous;
    const char* current;
    int caret;
    const char* text;
    int expectedCaret;
    bool refused;
    std::string message;
};

void expectFilter(const Keystroke& k, const FilterResult& r) {
    EXPECT_EQ(r.text, k.text) << k.current;
    EXPECT_EQ(r.caret, k.expectedCaret) << k.current;
    EXPECT_EQ(r.refused, k.refused) << k.current;
    EXPECT_EQ(r.message, k.message) << k.current;
}

TEST(AddDeviceRulesTest, NameFilter) {
    const std::string full(64, 'n');
    // A refused keystroke restores the previous text and puts the caret back by the one typed
    // character (6 to 5, 3 to 2). Leading blanks are dropped and the caret moves left by as many,
    // so "  A" with caret 3 gives "A" with caret 1.
    const Keystroke cases[] = {
        {"Fron", "Front", 5, "Front", 5, false, ""},  {"Front", "Front/", 6, "Front", 5, true, ""},
        {"Front", "Fr|ont", 3, "Front", 2, true, ""}, {"", " ", 1, "", 0, false, ""},
        {" ", "  A", 3, "A", 1, false, ""},           {"A", "A B", 3, "A B", 3, false, ""},
    };
    for (const Keystroke& k : cases)
        expectFilter(k, filterName(k.previous, k.current, k.caret));
    // Each of these characters, inserted between two letters, is refused.
    for (char c : std::string("|]\\[?>=<;:/,+*\"")) {
        const FilterResult r = filterName("ab", std::string("a") + c + "b", 2);
        EXPECT_TRUE(r.refused) << c;
    }
    // 64 characters are accepted and a 65th is refused.
    EXPECT_FALSE(filterName(full.substr(1), full, 64).refused);
    EXPECT_TRUE(filterName(full, full + "x", 65).refused);
}

TEST(AddDeviceRulesTest, IdFilter) {
    const std::string first = texts().idFirstLetter;
    const std::string alnum = texts().idAlphanumeric;
    // Letters are turned to upper case. The first character must be a letter (idFirstLetter, also
    // for a non-ASCII byte sequence) and later ones letters or digits (idAlphanumeric); a ninth
    // character is refused without a message.
    const Keystroke cases[] = {
        {"", "a", 1, "A", 1, false, ""},
        {"A", "Ab", 2, "AB", 2, false, ""},
        {"AB", "AB1", 3, "AB1", 3, false, ""},
        {"", "1", 1, "", 0, true, first},
        {"AB", "AB-", 3, "AB", 2, true, alnum},
        {"AB", "A_B", 2, "AB", 1, true, alnum},
        {"ABCDEFGH", "ABCDEFGHI", 9, "ABCDEFGH", 8, true, ""},
        {"", "\xC3\xA4", 1, "", 0, true, first},
        {"ABC", "1ABC", 1, "ABC", 0, true, first},
    };
    for (const Keystroke& k : cases)
        expectFilter(k, filterId(k.previous, k.current, k.caret, texts()));
}

TEST(AddDeviceRulesTest, PinFilter) {
    const std::string four = texts().pinLength;
    // Up to four digits; a non-digit or a fifth digit is refused with the pinLength message, and
    // clearing the field is accepted.
    const Keystroke cases[] = {
        {"000", "0000", 4, "0000", 4, false, ""},    {"", "1", 1, "1", 1, false, ""},
        {"0000", "00000", 5, "0000", 4, true, four}, {"12", "12a", 3, "12", 2, true, four},
        {"12", "1 2", 2, "12", 1, true, four},       {"12", "", 0, "", 0, false, ""},
    };
    for (const Keystroke& k : cases)
        expectFilter(k, filterPin(k.previous, k.current, k.caret, texts()));
}

TEST(AddDeviceRulesTest, NextChecksInTheirOrder) {
    struct Case {
        BrowseEntries entries;
        uint32_t exceptionFlags;
        NextCheck result;
    };
    const std::vector<std::string> registered = {"Front desk", "Copy room"};
    // The checks run in a fixed order: name or ID missing, PIN and confirmation differing, PIN not
    // four digits, name already registered, and last the "0000" question, which only comes up with
    // kExceptionPinOptional set.
    const Case cases[] = {
        {{"Scanner", "USER1", "1234", "1234"}, 0, NextCheck::Passed},
        {{"", "USER1", "1234", "1234"}, 0, NextCheck::NameOrIdMissing},
        {{"Scanner", "", "1234", "1234"}, 0, NextCheck::NameOrIdMissing},
        // The missing name wins over every later check.
        {{"", "", "1", "2"}, 0, NextCheck::NameOrIdMissing},
        {{"Scanner", "USER1", "1234", "1235"}, 0, NextCheck::PinMismatch},
        // Equal numbers, but not four digits.
        {{"Scanner", "USER1", "123", "123"}, 0, NextCheck::PinLength},
        {{"Scanner", "USER1", "123", "0123"}, 0, NextCheck::PinLength},
        {{"Scanner", "USER1", "", ""}, 0, NextCheck::PinLength},
        {{"Front desk", "USER1", "1234", "1234"}, 0, NextCheck::NameExists},
        // The name check is case-sensitive.
        {{"front desk", "USER1", "1234", "1234"}, 0, NextCheck::Passed},
        {{"Scanner", "USER1", "0000", "0000"}, 0, NextCheck::Passed},
        {{"Scanner", "USER1", "0000", "0000"}, kExceptionPinOptional, NextCheck::AskPinZero},
        {{"Scanner", "USER1", "0001", "0001"}, kExceptionPinOptional, NextCheck::Passed},
        {{"Front desk", "USER1", "0000", "0000"}, kExceptionPinOptional, NextCheck::NameExists},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkBrowseEntries(c.entries, registered, c.exceptionFlags), c.result)
            << c.entries.name << "/" << c.entries.id << "/" << c.entries.pin << "/"
            << c.entries.confirm;
    }
    // With the built-in texts, AskPinZero gives this two-line message separated by CRLF, and
    // Passed gives an empty one.
    EXPECT_EQ(nextCheckMessage(NextCheck::AskPinZero, texts()),
              "You enter '0000' for PIN.\r\nNetwork Scanner will not ask PIN when you login the "
              "scanner.");
    EXPECT_EQ(nextCheckMessage(NextCheck::PinLength, texts()), "You must enter four numbers.");
    EXPECT_EQ(nextCheckMessage(NextCheck::Passed, texts()), "");
}

TEST(AddDeviceRulesTest, RecordsFilledAtTheirOffsets) {
    const DiscoveryRecord r = reply("KV-MF 4200", 0xC0000265u, kExceptionPinDigest | 0x10);
    const DeviceRecord d = fillDeviceRecord({"Front desk", "USER1", "0042", "0042"}, r);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
    // The expected offsets fix the DeviceRecord layout: name at 4, user ID at 69 followed by a
    // zero at 74, the PIN at 80 as the number 42 parsed from "0042", and the whole discovery reply
    // copied at 100.
    EXPECT_EQ(std::memcmp(bytes + 4, "Front desk", 11), 0);
    EXPECT_EQ(std::memcmp(bytes + 69, "USER1", 5), 0);
    EXPECT_EQ(bytes[74], 0);
    int32_t pin = 0;
    std::memcpy(&pin, bytes + 80, 4);
    EXPECT_EQ(pin, 42);
    EXPECT_EQ(std::memcmp(bytes + 100, &r, sizeof r), 0);
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.state, 0);

    const RegistrationRecord q = fillRegistrationRecord(d);
    const auto* qb = reinterpret_cast<const uint8_t*>(&q);
    // In the registration record the user ID fills 8 bytes from offset 8 with zero padding, the
    // PIN number is at 20 and the address at 24.
    EXPECT_EQ(std::memcmp(qb + 8, "USER1\0\0\0", 8), 0);
    uint32_t value = 0;
    std::memcpy(&value, qb + 20, 4);
    EXPECT_EQ(value, 42u);
    std::memcpy(&value, qb + 24, 4);
    EXPECT_EQ(value, 0xC0000265u);
    // With kExceptionPinDigest among the flags the value at 36 is 1; with only 0x10 set, pinMode
    // is 0.
    std::memcpy(&value, qb + 36, 4);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(
        fillRegistrationRecord(fillDeviceRecord({"X", "A", "1", "1"}, reply("M", 1, 0x10))).pinMode,
        0u);

    // Address 0 gives an all-zero request record; any other address is stored in it.
    const DiscoveryRecord all = fillDiscoveryRecord(0);
    const DiscoveryRecord one = fillDiscoveryRecord(0x0A000007u);
    EXPECT_EQ(one.address, 0x0A000007u);
    DiscoveryRecord zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&all, &zero, sizeof zero), 0);
}

TEST(AddDeviceRulesTest, LongestEntriesStayInsideTheirFields) {
    const std::string name(64, 'N');
    const DeviceRecord d = fillDeviceRecord({name, "ABCDEFGH", "9999", "9999"}, reply("M", 1));
    // A 64-character name fills the name field exactly and leaves zero68, the field after it, at
    // 0.
    EXPECT_EQ(std::string(d.name, sizeof d.name), name);
    EXPECT_EQ(d.zero68, 0);
    EXPECT_EQ(std::string(d.userId), "ABCDEFGH");
    EXPECT_EQ(d.pin, 9999);
}

TEST(AddDeviceRulesTest, RegistrationResultMessages) {
    struct Case {
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {0, ""},
        {-1, "User ID is already used.\r\nPlease try again with another User ID."},
        {-2, "Server has too many users."},
        {-3, "This User ID is Invalid.\r\nPlease try again with another User ID."},
        {-4, "Unknown Error.\r\nPlease check your connection."},
        {1, "Unknown Error.\r\nPlease check your connection."},
        {-99, "Unknown Error.\r\nPlease check your connection."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registrationMessage(c.code, texts()), c.message) << c.code;
}

TEST(AddDeviceRulesTest, SummaryText) {
    DeviceRecord d =
        fillDeviceRecord({"Front desk", "USER1", "1234", "1234"}, reply("KV-MF 4200", 0xC0A80A15u));
    std::strcpy(d.discovery.firmwareVersion, "2.03");
    // The location is given as UTF-16 and comes out in the summary as UTF-8.
    setLocation(d, u"Reception \u00e9");
    EXPECT_EQ(summaryText(d, texts()),
              "\r\n\r\n Device Name: Front desk"
              "\r\n\r\n Product Name: KV-MF 4200"
              "\r\n\r\n Firmware Version: 2.03"
              "\r\n\r\n IP Address: 192.168.10.21"
              "\r\n\r\n Location: Reception \xC3\xA9");
    // A location of more than 26 characters is cut at 26.
    setLocation(d, u"abcdefghijklmnopqrstuvwxyz0123");
    const std::string summary = summaryText(d, texts());
    // rfind finds the last ": ", so this takes just the location value; 30 characters are cut to
    // the first 26.
    EXPECT_EQ(summary.substr(summary.rfind(": ") + 2), "abcdefghijklmnopqrstuvwxyz");
}

TEST(AddDeviceRulesTest, PinNumbers) {
    // Digits are read up to the first non-digit, empty gives 0, and a long run of digits stops at
    // 999999999.
    EXPECT_EQ(pinNumber("0000"), 0);
    EXPECT_EQ(pinNumber("0042"), 42);
    EXPECT_EQ(pinNumber(""), 0);
    EXPECT_EQ(pinNumber("12x4"), 12);
    EXPECT_EQ(pinNumber("99999999999999"), 999999999);
}

}  // namespace
}  // namespace pellux::testing
