#pragma once

// The rules of the Add Device wizard, kept apart from its widgets: address parsing and checks,
// the browse list, the suggested name, the per-keystroke filters of the entries, the checks
// behind Next, the records the wizard fills and the End page summary. The widgets in
// add_device_wizard.* only bind these to controls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace pellux {

// Every text the wizard shows, read from PXCUI.dat with the built-in texts as defaults.
struct WizardTexts {
    // AddDeviceSheet
    std::string alreadyRegistered;
    std::string idInUse1, idInUse2;
    std::string tooManyUsers;
    std::string idInvalid1, idInvalid2;
    std::string unknownError1, unknownError2;
    std::string backButton, nextButton, cancelButton;
    bool rightToLeft = false;
    // AddWelcomePage
    std::string welcomeTitle, welcomeText1, welcomeText2;
    // AddInputPage
    std::string inputTitle, inputDescription, methodTitle, method1, method2, ipText, ipMessage;
    // AddSearchPage
    std::string searchTitle, searchDescription1, searchDescription2, listTitle;
    std::string listColumn0, listColumn1, searchingText;
    std::string nameLabel, idLabel, pinLabel, confirmLabel;
    std::string notFound, nameOrIdMissing, pinMismatch, pinLength, nameExists;
    std::string idFirstLetter, idAlphanumeric, pinZero1, pinZero2;
    // AddEndPage
    std::string endTitle, endMessage, finishButton;
    std::string endDeviceName, endModelName, endVersion, endIp, endLocation;

    static WizardTexts load();
};

// A message the wizard shows in a warning box; empty when there is none.
using Message = std::string;

// ---- addresses ---------------------------------------------------------------------------

// A complete dotted IPv4 address: four decimal parts of 1 to 3 digits, each 0..255. Anything
// else (missing parts, blanks, signs, larger numbers) gives no address, so a typing slip can
// never turn into some other scanner's address.
std::optional<uint32_t> parseDottedAddress(std::string_view text);

// The checks of the search-method page in search-by-address mode: not 0, not the broadcast
// address and not an address ending in .255.
bool acceptableScannerAddress(uint32_t address);

// ---- browse list -------------------------------------------------------------------------

// The replies of one search in arrival order; row r of the list shows reply r.
class BrowseList {
public:
    // The row the reply goes to, or nothing when an identical reply is listed already.
    std::optional<int> add(const DiscoveryRecord& reply);
    void clear() { m_replies.clear(); }
    int size() const { return int(m_replies.size()); }
    const DiscoveryRecord* at(int row) const;

private:
    std::vector<DiscoveryRecord> m_replies;
};

// The row texts of a reply: its model name and its address.
std::string modelNameOf(const DiscoveryRecord& reply);
std::string addressTextOf(const DiscoveryRecord& reply);

// The first of model, model(1), ... model(n) that equals no registered name without regard to
// case (n = number of registered names). Characters the name field refuses and leading blanks
// are left out of the model name first, so the suggestion is always a name the user could type.
std::string suggestName(const std::string& model, const std::vector<std::string>& registered);

// ---- per-keystroke filters ---------------------------------------------------------------

// What a filter makes of an edit: the text to show, where the caret goes and the message to
// show (empty: none). refused means the previous text was put back.
struct FilterResult {
    std::string text;
    int caret = 0;
    bool refused = false;
    Message message;
};

// previous: the text before the keystroke; current: after it; caret: the caret after it.
FilterResult filterName(const std::string& previous, const std::string& current, int caret);
FilterResult filterId(const std::string& previous, const std::string& current, int caret,
                      const WizardTexts& texts);
FilterResult filterPin(const std::string& previous, const std::string& current, int caret,
                       const WizardTexts& texts);

// ---- Next on the browse page ---------------------------------------------------------------

struct BrowseEntries {
    std::string name, id, pin, confirm;
};

enum class NextCheck {
    Passed,
    NameOrIdMissing,
    PinMismatch,
    PinLength,
    NameExists,  // the name edit then gets the suggested name
    AskPinZero,  // ask first; only OK goes on
};

// The five checks in their order; exceptionFlags are those of the selected reply.
NextCheck checkBrowseEntries(const BrowseEntries& entries,
                             const std::vector<std::string>& registered, uint32_t exceptionFlags);
// The message of a failed check (empty for Passed); AskPinZero gives the question text.
Message nextCheckMessage(NextCheck check, const WizardTexts& texts);

// The decimal reading of a PIN text (leading digits, 0 when there are none).
int32_t pinNumber(const std::string& text);

// ---- records and results -------------------------------------------------------------------

// A device record from the entries and the selected reply; everything else stays zero.
DeviceRecord fillDeviceRecord(const BrowseEntries& entries, const DiscoveryRecord& reply);
// The registration request for a device record.
RegistrationRecord fillRegistrationRecord(const DeviceRecord& device);
// The discovery request: the target address at +168, 0 for all scanners.
DiscoveryRecord fillDiscoveryRecord(uint32_t target);

// The message for a registration result; empty for 0 (success). Every other code that is not
// -1, -2 or -3 (the time-out -4 among them) gives the unknown-error message.
Message registrationMessage(int32_t result, const WizardTexts& texts);

// The End page's summary of a registered device.
std::string summaryText(const DeviceRecord& device, const WizardTexts& texts);

// Exception flag bits of a discovery reply.
constexpr uint32_t kExceptionPinOptional = 0x10;  // the scanner does not ask for PIN 0000
constexpr uint32_t kExceptionPinDigest = 0x80;    // the PIN travels as an MD5 digest

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxIdChars = 8;
constexpr size_t kPinDigits = 4;

}  // namespace pellux

namespace pellux {

// How far a text typed into the IP address control is a dotted IPv4 address: Refused (a
// character or number no address can hold), Partial (on the way to one) or Complete.
enum class AddressTyping { Refused, Partial, Complete };
AddressTyping addressTyping(std::string_view text);

}  // namespace pellux
