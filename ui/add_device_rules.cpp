/*
 * Holds the Add Device wizard's rules apart from its widgets. It loads the wizard's texts and
 * filters the name, ID and PIN fields keystroke by keystroke. It parses and judges IPv4 addresses,
 * collects discovery replies and checks the browse page before Next. It fills the device,
 * registration and discovery records and turns results into messages. A filter returns a
 * FilterResult: either the new text with its caret clamped to it, or the previous text with the
 * caret one place back, the refused flag and perhaps a message. Each record is zeroed before it is
 * filled, so unused bytes and terminators are zero.
 */
#include "add_device_rules.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "ui/device_info.h"

namespace pellux {

namespace {

// Characters refused in a typed scanner name and dropped from a suggested one.
constexpr std::string_view kNameForbidden = "|]\\[?>=<;:/,+*\"";

std::string t(const char* section, const char* key, const char* builtIn) {
    return text(TextModule::UI, section, key, builtIn);
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// Folds ASCII letters only, so other bytes must match exactly; the size test comes first to skip
// the lowered copies.
bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

std::string trimLeadingBlanks(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

// The caret moves back one place, e.g. from 5 to 4, clamped to 0 .. previous.size().
FilterResult refuse(const std::string& previous, int caret, Message message = {}) {
    FilterResult r;
    r.text = previous;
    r.caret = std::clamp(caret - 1, 0, int(previous.size()));
    r.refused = true;
    r.message = std::move(message);
    return r;
}

// The caret is clamped to the kept text, which may be shorter than the typed one.
FilterResult keep(std::string text, int caret) {
    FilterResult r;
    r.caret = std::clamp(caret, 0, int(text.size()));
    r.text = std::move(text);
    return r;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

std::string joinLines(const std::string& first, const std::string& second) {
    return first + "\r\n" + second;
}

}  // namespace

// Reads every wizard text from the UI module, one section per page, each key paired with its
// built-in text.
WizardTexts WizardTexts::load() {
    WizardTexts w;
    const char* sheet = "AddDeviceSheet";
    w.alreadyRegistered = t(sheet, "Message1", "Already Registered in Client.");
    w.idInUse1 = t(sheet, "Message2_1", "User ID is already used.");
    w.idInUse2 = t(sheet, "Message2_2", "Please try again with another User ID.");
    w.tooManyUsers = t(sheet, "Message3", "Server has too many users.");
    w.idInvalid1 = t(sheet, "Message4_1", "This User ID is Invalid.");
    w.idInvalid2 = t(sheet, "Message4_2", "Please try again with another User ID.");
    w.unknownError1 = t(sheet, "Message5_1", "Unknown Error.");
    w.unknownError2 = t(sheet, "Message5_2", "Please check your connection.");
    w.backButton = t(sheet, "BackButton", "< Back");
    w.nextButton = t(sheet, "NextButton", "Next >");
    w.cancelButton = t(sheet, "CancelButton", "Cancel");
    w.rightToLeft = pellux::rightToLeft(TextModule::UI, sheet, "RTLUI");

    const char* welcome = "AddWelcomePage";
    w.welcomeTitle = t(welcome, "Title", "Welcome to the Add Device Wizard.");
    w.welcomeText1 = t(welcome, "Text1",
                       "The wizard helps you find a network scanner and make a network "
                       "connection.");
    w.welcomeText2 = t(welcome, "Text2", "To continue, click 'Next'.");

    const char* input = "AddInputPage";
    w.inputTitle = t(input, "Title", "Specify a network scanner");
    w.inputDescription = t(input, "Description",
                           "If you don't know the address of the scanner, you can search for a "
                           "scanner that meets your needs.");
    w.methodTitle = t(input, "MethodTitle", "What scanner do you want to use?");
    w.method1 = t(input, "Method1", "Browse for a scanner. (recommanded)");
    w.method2 = t(input, "Method2", "Connect to this scanner.");
    w.ipText = t(input, "IPText", "IP Address");
    w.ipMessage = t(input, "IPMessage", "You must enter vaild IP address.");

    const char* search = "AddSearchPage";
    w.searchTitle = t(search, "Title", "Browse for scanner");
    w.searchDescription1 = t(search, "Description1",
                             "When the list of scanners appears, select the one you want to use "
                             "and input network scanner name, user ID and PIN. Click 'Next'.");
    w.searchDescription2 = t(search, "Description2",
                             "*ID will help you identify your computer when network scanning.");
    w.listTitle = t(search, "ListTitle", "Detected device list (choose one)");
    w.listColumn0 = t(search, "ListCol0", "Network Scanner Name");
    w.listColumn1 = t(search, "ListCol1", "IP Address");
    w.searchingText = t(search, "SearchingText", "searching...");
    w.nameLabel = t(search, "DeviceNameText", "Network Scanner Name");
    w.idLabel = t(search, "IDText", "ID(max 8 character)");
    w.pinLabel = t(search, "PINText", "PIN(4 digits, 0-9)");
    w.confirmLabel = t(search, "ConfirmText", "Confirm PIN");
    w.notFound = t(search, "AddSearchMessage0", "Devices are not found.");
    w.nameOrIdMissing = t(search, "AddSearchMessage1", "Enter Network Scanner Name and ID.");
    w.pinMismatch = t(search, "ConfirmMessage", "Your PIN does not match.");
    w.pinLength = t(search, "PINMessage1", "You must enter four numbers.");
    w.nameExists = t(search, "DeviceNameConfirmMessage",
                     "Your Network Scanner Name already exists in Device List.");
    w.idFirstLetter = t(search, "IDMessage1", "ID - First character must be a letter.");
    w.idAlphanumeric = t(search, "IDMessage2", "You must use alphanumeric characters.");
    w.pinZero1 = t(search, "PINMessage2_1", "You enter '0000' for PIN.");
    w.pinZero2 =
        t(search, "PINMessage2_2", "Network Scanner will not ask PIN when you login the scanner.");

    const char* end = "AddEndPage";
    w.endTitle = t(end, "EndTitle", "Congratulation!");
    w.endMessage = t(end, "EndMessage", "Add Device Wizard completed successfully.");
    w.finishButton = t(end, "FinishButton", "Finish");
    w.endDeviceName = t(end, "DeviceNameText", "Device Name");
    w.endModelName = t(end, "ModelNameText", "Product Name");
    w.endVersion = t(end, "VersionText", "Firmware Version");
    w.endIp = t(end, "IPText", "IP Address");
    w.endLocation = t(end, "LocationText", "Location");
    return w;
}

std::optional<uint32_t> parseDottedAddress(std::string_view text) {
    uint32_t value = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        uint32_t part = 0;
        // Up to four digits are read so that a four-digit run is seen whole and refused below
        // rather than split.
        while (i < text.size() && isDigit(text[i]) && digits < 4) {
            part = part * 10 + uint32_t(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || part > 255)
            return std::nullopt;
        value = value * 256 + part;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return value;
}

bool acceptableScannerAddress(uint32_t address) {
    return address != 0 && address != 0xFFFFFFFFu && (address & 0xFF) != 0xFF;
}

// Replies are compared as whole records byte by byte, so replies that differ in any byte are both
// kept. A new reply returns its row index, and a repeat returns nullopt.
std::optional<int> BrowseList::add(const DiscoveryRecord& reply) {
    for (const auto& listed : m_replies) {
        if (std::memcmp(&listed, &reply, sizeof reply) == 0)
            return std::nullopt;
    }
    m_replies.push_back(reply);
    return int(m_replies.size()) - 1;
}

// Returns null for any row outside the list, including -1 for no selection.
const DiscoveryRecord* BrowseList::at(int row) const {
    if (row < 0 || row >= int(m_replies.size()))
        return nullptr;
    return &m_replies[size_t(row)];
}

std::string modelNameOf(const DiscoveryRecord& reply) {
    return fieldText(reply.modelName, sizeof reply.modelName);
}

std::string addressTextOf(const DiscoveryRecord& reply) {
    return addressToText(reply.address);
}

// Drops forbidden characters and bytes below 0x20 from the model name and trims leading blanks. It
// then tries the base, base(1), base(2) and so on until no registered name equals the candidate
// ignoring ASCII case. With "Scan" and "scan(1)" registered, the model "Scan" gives "Scan(2)".
std::string suggestName(const std::string& model, const std::vector<std::string>& registered) {
    std::string base;
    for (char c : model) {
        if (kNameForbidden.find(c) == std::string_view::npos &&
            static_cast<unsigned char>(c) >= 0x20)
            base += c;
    }
    base = trimLeadingBlanks(base);
    for (size_t k = 0; k <= registered.size(); ++k) {
        const std::string candidate = k == 0 ? base : base + "(" + std::to_string(k) + ")";
        const bool taken = std::any_of(registered.begin(), registered.end(),
                                       [&](const auto& n) { return equalNoCase(n, candidate); });
        if (!taken)
            return candidate;
    }
    return base;  // not reached: n names cannot take n + 1 distinct candidates
}

// Refuses a text longer than kMaxNameBytes bytes or one holding a forbidden character. Otherwise
// it drops leading blanks and moves the caret left by as many, so "  ab" with caret 4 becomes "ab"
// with caret 2.
FilterResult filterName(const std::string& previous, const std::string& current, int caret) {
    if (current.size() > kMaxNameBytes ||
        current.find_first_of(kNameForbidden) != std::string::npos)
        return refuse(previous, caret);
    const std::string trimmed = trimLeadingBlanks(current);
    return keep(trimmed, caret - int(current.size() - trimmed.size()));
}

// Letters are upper-cased first, so a typed "ab1" is kept as "AB1". A text longer than kMaxIdChars
// is refused with no message. A first character that is not a letter, or a later one that is not a
// letter or digit, is refused with its own message.
FilterResult filterId(const std::string& previous, const std::string& current, int caret,
                      const WizardTexts& texts) {
    std::string upper = current;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    if (upper.size() > kMaxIdChars)
        return refuse(previous, caret);
    for (size_t i = 0; i < upper.size(); ++i) {
        if (i == 0 && !isUpperLetter(upper[i]))
            return refuse(previous, caret, texts.idFirstLetter);
        if (i > 0 && !isUpperLetter(upper[i]) && !isDigit(upper[i]))
            return refuse(previous, caret, texts.idAlphanumeric);
    }
    return keep(upper, caret);
}

// Keeps zero to kPinDigits digits, so an empty field passes; an extra digit or any other character
// is refused with the length message.
FilterResult filterPin(const std::string& previous, const std::string& current, int caret,
                       const WizardTexts& texts) {
    if (current.size() > kPinDigits || !std::all_of(current.begin(), current.end(), isDigit))
        return refuse(previous, caret, texts.pinLength);
    return keep(current, caret);
}

// Reads leading digits only and stops at the first other character, so "12a4" gives 12 and an
// empty text gives 0.
int32_t pinNumber(const std::string& text) {
    int32_t value = 0;
    // A PIN field holds at most four digits; the bound keeps other texts from overflowing.
    for (size_t i = 0; i < text.size() && i < 9 && isDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Reports the first failure, in this order: a missing name or ID, PIN and confirmation unequal as
// read by pinNumber, a PIN whose length is not kPinDigits, a name already registered, and a zero
// PIN on a device whose flags make the PIN optional. The registered-name test is an exact,
// case-sensitive match, unlike the test in suggestName.
NextCheck checkBrowseEntries(const BrowseEntries& entries,
                             const std::vector<std::string>& registered, uint32_t exceptionFlags) {
    if (entries.name.empty() || entries.id.empty())
        return NextCheck::NameOrIdMissing;
    if (pinNumber(entries.pin) != pinNumber(entries.confirm))
        return NextCheck::PinMismatch;
    if (entries.pin.size() != kPinDigits)
        return NextCheck::PinLength;
    if (std::find(registered.begin(), registered.end(), entries.name) != registered.end())
        return NextCheck::NameExists;
    if ((exceptionFlags & kExceptionPinOptional) && pinNumber(entries.pin) == 0)
        return NextCheck::AskPinZero;
    return NextCheck::Passed;
}

// AskPinZero joins its two texts with CR LF; Passed gives an empty message.
Message nextCheckMessage(NextCheck check, const WizardTexts& texts) {
    switch (check) {
        case NextCheck::Passed:
            return {};
        case NextCheck::NameOrIdMissing:
            return texts.nameOrIdMissing;
        case NextCheck::PinMismatch:
            return texts.pinMismatch;
        case NextCheck::PinLength:
            return texts.pinLength;
        case NextCheck::NameExists:
            return texts.nameExists;
        case NextCheck::AskPinZero:
            return joinLines(texts.pinZero1, texts.pinZero2);
    }
    return {};
}

// The ID is cut to kMaxIdChars bytes and the name to the field's size, and the PIN is stored as
// its number.
DeviceRecord fillDeviceRecord(const BrowseEntries& entries, const DiscoveryRecord& reply) {
    DeviceRecord device;
    std::memset(&device, 0, sizeof device);
    // The name may fill all 64 bytes; the byte after the field is always zero.
    std::memcpy(device.name, entries.name.data(),
                std::min(entries.name.size(), sizeof device.name));
    std::memcpy(device.userId, entries.id.data(), std::min(entries.id.size(), kMaxIdChars));
    device.pin = pinNumber(entries.pin);
    device.discovery = reply;
    return device;
}

// The ID is copied as kMaxIdChars raw bytes from the device record, and pinMode is 1 only when the
// discovery flags carry kExceptionPinDigest.
RegistrationRecord fillRegistrationRecord(const DeviceRecord& device) {
    RegistrationRecord request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.userId, device.userId, kMaxIdChars);
    request.pin = uint32_t(device.pin);
    request.address = device.discovery.address;
    request.pinMode = (device.discovery.exceptionFlags & kExceptionPinDigest) ? 1 : 0;
    return request;
}

// A discovery request is a zeroed record carrying only the target address.
DiscoveryRecord fillDiscoveryRecord(uint32_t target) {
    DiscoveryRecord request;
    std::memset(&request, 0, sizeof request);
    request.address = target;
    return request;
}

// 0 gives no message; -1, -2 and -3 have their own texts, and any other value gives the
// unknown-error pair.
Message registrationMessage(int32_t result, const WizardTexts& texts) {
    switch (result) {
        case 0:
            return {};
        case -1:
            return joinLines(texts.idInUse1, texts.idInUse2);
        case -2:
            return texts.tooManyUsers;
        case -3:
            return joinLines(texts.idInvalid1, texts.idInvalid2);
        default:
            return joinLines(texts.unknownError1, texts.unknownError2);
    }
}

// Each line begins with two CR LF pairs and a space, so the summary opens with a blank line, as in
// "\r\n\r\n Device Name: Office".
std::string summaryText(const DeviceRecord& device, const WizardTexts& texts) {
    auto line = [](const std::string& label, const std::string& value) {
        return "\r\n\r\n " + label + ": " + value;
    };
    const DiscoveryRecord& d = device.discovery;
    return line(texts.endDeviceName, fieldText(device.name, sizeof device.name)) +
           line(texts.endModelName, fieldText(d.modelName, sizeof d.modelName)) +
           line(texts.endVersion, fieldText(d.firmwareVersion, sizeof d.firmwareVersion)) +
           line(texts.endIp, addressToText(d.address)) +
           line(texts.endLocation, locationText(device));
}

}  // namespace pellux

namespace pellux {

// Judges a field as it is typed. A full valid address is Complete. A text that could still grow
// into one, such as "192.168." or an empty field, is Partial. A leading or doubled dot, a fifth
// part, a fourth digit, a part over 255 or any other character is Refused.
AddressTyping addressTyping(std::string_view text) {
    if (parseDottedAddress(text))
        return AddressTyping::Complete;
    int parts = 1;
    size_t digits = 0;
    uint32_t part = 0;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0 || ++parts > 4)
                return AddressTyping::Refused;
            digits = 0;
            part = 0;
        } else if (isDigit(c)) {
            part = part * 10 + uint32_t(c - '0');
            if (++digits > 3 || part > 255)
                return AddressTyping::Refused;
        } else {
            return AddressTyping::Refused;
        }
    }
    return AddressTyping::Partial;
}

}  // namespace pellux
