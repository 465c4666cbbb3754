#pragma once

// Fixed-size records exchanged between the components. The same bytes are stored verbatim in
// PXConfig.pxc, so every size and offset below is a file format: the static_asserts at the end
// pin them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "records are little-endian and used in place");

namespace pellux {

constexpr int kMaxDevices = 32;

enum class DeviceState : int32_t {
    None = 0,
    Disconnected = 1,
    Unknown = 2,
    Online = 3,
    Busy = 4,
    LogIn = 5,
    Scanning = 6,
    PaperJam = 7,
    Error = 8,
};

// The state's name for logs ("Online"); "State <n>" style text is left to the caller when null.
const char* deviceStateName(int32_t state);

enum class TrayState : int32_t {
    NoDevice = 1,
    Disconnected = 2,
    Unknown = 3,
    Online = 4,
    Busy = 5,
    LogIn = 6,
    Scanning = 7,
    PaperJam = 8,
    DeviceError = 9,
    SeveralDevices = 10,
};

// Registration (subscribe) results as the scanner and the main control report them.
enum class RegistrationResult : int32_t {
    Success = 0,
    IdInUse = -1,
    TooManyUsers = -2,
    InvalidId = -3,
    NoResponse = -4,
};

namespace composition {
constexpr uint32_t kBlackWhite = 1;
constexpr uint32_t kHalftone = 2;
constexpr uint32_t kGray = 8;
constexpr uint32_t kColor = 64;
}  // namespace composition

namespace compression {
constexpr uint32_t kNone = 1;
constexpr uint32_t kMH = 2;
constexpr uint32_t kMR = 4;
constexpr uint32_t kMMR = 8;
constexpr uint32_t kUnused16 = 16;
constexpr uint32_t kJpeg = 32;
}  // namespace compression

namespace filetype {
constexpr uint32_t kBmp = 1;
constexpr uint32_t kTiff = 2;
constexpr uint32_t kPdf = 4;
constexpr uint32_t kJpeg = 8;
}  // namespace filetype

// Exception flags of a DiscoveryRecord (+52).
namespace exception_flags {
constexpr uint32_t kGrayUncompressed = 0x4;
constexpr uint32_t kPaperSizeAtScanner = 0x8;
constexpr uint32_t kScannerAsksPin = 0x10;
constexpr uint32_t kPropertySheetFlag = 0x40;
constexpr uint32_t kPinDigest = 0x80;
}  // namespace exception_flags

#pragma pack(push, 1)

struct DiscoveryRecord {
    uint8_t uniqueId[8];
    uint32_t xResolutionFlags;
    uint32_t yResolutionFlags;
    uint32_t bwXResolutionFlags;
    uint32_t bwYResolutionFlags;
    uint32_t maxWidth;   // 1/1200 inch
    uint32_t maxHeight;  // 1/1200 inch
    uint32_t compositions;
    uint8_t brightnessStep;
    uint8_t spare37[3];
    uint32_t compressions;
    uint32_t fileTypes;
    uint32_t scannerType;
    uint32_t exceptionFlags;
    uint32_t paperDetectModes;
    // The user interface shows the UTF-16LE text that begins two bytes into this field.
    uint8_t location[108];
    uint32_t address;  // request: target (0 = all scanners); reply: the scanner's address
    char modelName[41];
    char firmwareVersion[21];
    uint8_t unit[2];
};

struct DeviceRecord {
    int32_t index;  // -1 from a lookup that found nothing
    char name[64];
    uint8_t zero68;
    char userId[11];  // 8 characters and a terminator, up to offset 79
    int32_t pin;
    int32_t constant18;
    int32_t state;  // DeviceState
    int32_t zero92;
    int32_t registrationTimeoutMs;
    DiscoveryRecord discovery;
    uint8_t namingScheme;  // 0 prefix+date+time+page, 1 folder per prefix
    char filePrefix[65];
    char saveFolder[258];
    int32_t openAfterScan;
    int32_t flags;  // bit 0: fallback-folder warning pending
};

struct RegistrationRecord {
    uint32_t timerFlags;
    uint32_t userFlags;
    char userId[12];
    uint32_t pin;
    uint32_t address;
    uint8_t attempts[8];
    uint32_t pinMode;  // 1: the PIN travels as an MD5 digest text
};

struct ClientPrefBlock {
    uint32_t notSent;
    float x1, y1, x2, y2;  // millimetres
    uint16_t xResolution;
    uint16_t yResolution;
    uint32_t composition;
    uint16_t imageFlavour;  // document start only: 0 white is zero
    uint16_t imagePlanar;   // document start only
    uint8_t brightness;
    uint8_t spare33[3];
    uint32_t compression;
    uint32_t fileType;
    uint32_t paperDetectMode;
    uint32_t scannerType;
    char destinations[30][31];  // type character ('1' application, '0' folder) and name
    uint8_t spare982[2];
    uint32_t reservation;  // when not 0 it is sent instead of the destination list
    uint8_t spare988[4];
};

// The scanner's document-start message fills the same layout.
using DocumentStartRecord = ClientPrefBlock;

struct ProfileBlock {
    int32_t zero;
    char name[32];
    int32_t paperCode;
    ClientPrefBlock settings;
    char destination[32];  // type character and display name
};

struct DestinationEntry {
    int32_t inUse;
    int32_t position;  // slot number + 1
    char name[31];     // type character and display name
    uint8_t zero39;
    char applicationPath[257];
    char saveFolder[259];
    int32_t composition;
    int32_t compression;
    uint16_t xResolution;
    uint16_t yResolution;
    int32_t fileType;
    int32_t paperDetectMode;
    int32_t scannerType;
    int32_t paperCode;
    float x1, y1, x2, y2;
};

constexpr int kProfileCount = 12;
constexpr int kDestinationSlots = 30;

struct PreferenceRecord {
    int32_t index;
    int32_t zero4;
    float maxX1, maxY1, maxX2, maxY2;
    ProfileBlock profiles[kProfileCount];  // 0 current, 1 default, 2..11 quick sets
    DestinationEntry available[kDestinationSlots];
    DestinationEntry frontPanel[kDestinationSlots];
};

struct PageRecord {
    int32_t index;  // E writes the device index, -1 without a job
    uint32_t paperType;
    uint32_t width;
    uint32_t height;
    uint32_t zero16;
};

constexpr uint32_t kScanDataMax = 80000;

struct ScanDataRecord {
    int32_t progress;    // E: page progress 0..99, or -1
    uint8_t blockFlags;  // bit 7: no scandata response wanted
    uint8_t zero5;
    uint16_t blockId;
    uint32_t length;
    uint8_t data[kScanDataMax];
};

constexpr uint8_t kBlockFlagNoResponse = 0x80;

struct DeviceStatusRecord {
    uint8_t pelluxBusy;
    uint8_t scannerBusy;
    uint8_t scannerPause;
    uint8_t scannerIdle;
    uint8_t scannerError;  // 1 paper jam, 2 another error
};

struct DeviceIdRecord {
    uint8_t id[8];
};
struct LocationRecord {
    uint8_t text[52];
};
struct FirmwareVersionRecord {
    uint8_t text[20];
};
struct ApplicationNameRecord {
    char text[31];
};
using TimeoutValue = uint32_t;
using SubscribeResult = int32_t;

#pragma pack(pop)

// How a finished job's files came out, as the entity reports it after the job's end.
enum class JobOutcome : int32_t {
    Saved = 0,
    Failed = 1,  // a write failed; file names the part kept as incomplete (or the intended name)
};

constexpr size_t kOutcomePathBytes = 4096;

struct JobOutcomeRecord {
    int32_t index;       // the device's index; -1 when the device had no finished job to report
    int32_t outcome;     // JobOutcome
    int32_t error;       // errno of the step that failed, 0 when saved
    int32_t pageFiles;   // page files written (JPEG, BMP); 0 for a document
    int32_t touched;     // something was written or tried
    int32_t alarmFlags;  // the device's alarm byte: bit 0 tells of a finished job
    char deviceName[64];
    // The document or the only page file; empty for several page files.
    char file[kOutcomePathBytes];
    char folder[kOutcomePathBytes];
};

// Address helpers: a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d.
std::string addressToText(uint32_t address);
// Parses "%d.%d.%d.%d" as sscanf would; returns 0 when the text does not hold four numbers.
uint32_t addressFromText(const char* text);

// Copies a text into a fixed field, cut to fit and always zero-terminated.
template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < n; ++i)
        field[i] = text[i];
    for (size_t i = n; i < N; ++i)
        field[i] = 0;
}

// Reads a fixed text field of width bytes up to its first zero or its end.
inline std::string fieldText(const char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    return std::string(field, n);
}
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return fieldText(field, N);
}

}  // namespace pellux

// Layout checks: sizes and offsets as the record tables give them.
namespace pellux {
static_assert(sizeof(DiscoveryRecord) == 236);
static_assert(offsetof(DiscoveryRecord, uniqueId) == 0);
static_assert(offsetof(DiscoveryRecord, xResolutionFlags) == 8);
static_assert(offsetof(DiscoveryRecord, yResolutionFlags) == 12);
static_assert(offsetof(DiscoveryRecord, bwXResolutionFlags) == 16);
static_assert(offsetof(DiscoveryRecord, bwYResolutionFlags) == 20);
static_assert(offsetof(DiscoveryRecord, maxWidth) == 24);
static_assert(offsetof(DiscoveryRecord, maxHeight) == 28);
static_assert(offsetof(DiscoveryRecord, compositions) == 32);
static_assert(offsetof(DiscoveryRecord, brightnessStep) == 36);
static_assert(offsetof(DiscoveryRecord, compressions) == 40);
static_assert(offsetof(DiscoveryRecord, fileTypes) == 44);
static_assert(offsetof(DiscoveryRecord, scannerType) == 48);
static_assert(offsetof(DiscoveryRecord, exceptionFlags) == 52);
static_assert(offsetof(DiscoveryRecord, paperDetectModes) == 56);
static_assert(offsetof(DiscoveryRecord, location) == 60);
static_assert(offsetof(DiscoveryRecord, address) == 168);
static_assert(offsetof(DiscoveryRecord, modelName) == 172);
static_assert(offsetof(DiscoveryRecord, firmwareVersion) == 213);
static_assert(offsetof(DiscoveryRecord, unit) == 234);
static_assert(sizeof(DeviceRecord) == 668);
static_assert(offsetof(DeviceRecord, index) == 0);
static_assert(offsetof(DeviceRecord, name) == 4);
static_assert(offsetof(DeviceRecord, zero68) == 68);
static_assert(offsetof(DeviceRecord, userId) == 69);
static_assert(offsetof(DeviceRecord, pin) == 80);
static_assert(offsetof(DeviceRecord, constant18) == 84);
static_assert(offsetof(DeviceRecord, state) == 88);
static_assert(offsetof(DeviceRecord, zero92) == 92);
static_assert(offsetof(DeviceRecord, registrationTimeoutMs) == 96);
static_assert(offsetof(DeviceRecord, discovery) == 100);
static_assert(offsetof(DeviceRecord, namingScheme) == 336);
static_assert(offsetof(DeviceRecord, filePrefix) == 337);
static_assert(offsetof(DeviceRecord, saveFolder) == 402);
static_assert(offsetof(DeviceRecord, openAfterScan) == 660);
static_assert(offsetof(DeviceRecord, flags) == 664);
static_assert(sizeof(RegistrationRecord) == 40);
static_assert(offsetof(RegistrationRecord, timerFlags) == 0);
static_assert(offsetof(RegistrationRecord, userFlags) == 4);
static_assert(offsetof(RegistrationRecord, userId) == 8);
static_assert(offsetof(RegistrationRecord, pin) == 20);
static_assert(offsetof(RegistrationRecord, address) == 24);
static_assert(offsetof(RegistrationRecord, attempts) == 28);
static_assert(offsetof(RegistrationRecord, pinMode) == 36);
static_assert(sizeof(ClientPrefBlock) == 992);
static_assert(offsetof(ClientPrefBlock, notSent) == 0);
static_assert(offsetof(ClientPrefBlock, x1) == 4);
static_assert(offsetof(ClientPrefBlock, y1) == 8);
static_assert(offsetof(ClientPrefBlock, x2) == 12);
static_assert(offsetof(ClientPrefBlock, y2) == 16);
static_assert(offsetof(ClientPrefBlock, xResolution) == 20);
static_assert(offsetof(ClientPrefBlock, yResolution) == 22);
static_assert(offsetof(ClientPrefBlock, composition) == 24);
static_assert(offsetof(ClientPrefBlock, imageFlavour) == 28);
static_assert(offsetof(ClientPrefBlock, imagePlanar) == 30);
static_assert(offsetof(ClientPrefBlock, brightness) == 32);
static_assert(offsetof(ClientPrefBlock, compression) == 36);
static_assert(offsetof(ClientPrefBlock, fileType) == 40);
static_assert(offsetof(ClientPrefBlock, paperDetectMode) == 44);
static_assert(offsetof(ClientPrefBlock, scannerType) == 48);
static_assert(offsetof(ClientPrefBlock, destinations) == 52);
static_assert(offsetof(ClientPrefBlock, spare982) == 982);
static_assert(offsetof(ClientPrefBlock, reservation) == 984);
static_assert(offsetof(ClientPrefBlock, spare988) == 988);
static_assert(sizeof(ProfileBlock) == 1064);
static_assert(offsetof(ProfileBlock, zero) == 0);
static_assert(offsetof(ProfileBlock, name) == 4);
static_assert(offsetof(ProfileBlock, paperCode) == 36);
static_assert(offsetof(ProfileBlock, settings) == 40);
static_assert(offsetof(ProfileBlock, destination) == 1032);
static_assert(sizeof(DestinationEntry) == 600);
static_assert(offsetof(DestinationEntry, inUse) == 0);
static_assert(offsetof(DestinationEntry, position) == 4);
static_assert(offsetof(DestinationEntry, name) == 8);
static_assert(offsetof(DestinationEntry, zero39) == 39);
static_assert(offsetof(DestinationEntry, applicationPath) == 40);
static_assert(offsetof(DestinationEntry, saveFolder) == 297);
static_assert(offsetof(DestinationEntry, composition) == 556);
static_assert(offsetof(DestinationEntry, compression) == 560);
static_assert(offsetof(DestinationEntry, xResolution) == 564);
static_assert(offsetof(DestinationEntry, yResolution) == 566);
static_assert(offsetof(DestinationEntry, fileType) == 568);
static_assert(offsetof(DestinationEntry, paperDetectMode) == 572);
static_assert(offsetof(DestinationEntry, scannerType) == 576);
static_assert(offsetof(DestinationEntry, paperCode) == 580);
static_assert(offsetof(DestinationEntry, x1) == 584);
static_assert(offsetof(DestinationEntry, y1) == 588);
static_assert(offsetof(DestinationEntry, x2) == 592);
static_assert(offsetof(DestinationEntry, y2) == 596);
static_assert(sizeof(PreferenceRecord) == 48792);
static_assert(offsetof(PreferenceRecord, index) == 0);
static_assert(offsetof(PreferenceRecord, zero4) == 4);
static_assert(offsetof(PreferenceRecord, maxX1) == 8);
static_assert(offsetof(PreferenceRecord, maxY1) == 12);
static_assert(offsetof(PreferenceRecord, maxX2) == 16);
static_assert(offsetof(PreferenceRecord, maxY2) == 20);
static_assert(offsetof(PreferenceRecord, profiles) == 24);
static_assert(offsetof(PreferenceRecord, available) == 12792);
static_assert(offsetof(PreferenceRecord, frontPanel) == 30792);
static_assert(sizeof(PageRecord) == 20);
static_assert(offsetof(PageRecord, index) == 0);
static_assert(offsetof(PageRecord, paperType) == 4);
static_assert(offsetof(PageRecord, width) == 8);
static_assert(offsetof(PageRecord, height) == 12);
static_assert(offsetof(PageRecord, zero16) == 16);
static_assert(sizeof(ScanDataRecord) == 80012);
static_assert(offsetof(ScanDataRecord, progress) == 0);
static_assert(offsetof(ScanDataRecord, blockFlags) == 4);
static_assert(offsetof(ScanDataRecord, zero5) == 5);
static_assert(offsetof(ScanDataRecord, blockId) == 6);
static_assert(offsetof(ScanDataRecord, length) == 8);
static_assert(offsetof(ScanDataRecord, data) == 12);
static_assert(sizeof(DeviceStatusRecord) == 5);
static_assert(offsetof(DeviceStatusRecord, pelluxBusy) == 0);
static_assert(offsetof(DeviceStatusRecord, scannerBusy) == 1);
static_assert(offsetof(DeviceStatusRecord, scannerPause) == 2);
static_assert(offsetof(DeviceStatusRecord, scannerIdle) == 3);
static_assert(offsetof(DeviceStatusRecord, scannerError) == 4);
static_assert(sizeof(DeviceIdRecord) == 8);
static_assert(sizeof(LocationRecord) == 52);
static_assert(sizeof(FirmwareVersionRecord) == 20);
static_assert(sizeof(ApplicationNameRecord) == 31);
// Offsets within a PreferenceRecord that other parts address directly.
static_assert(offsetof(PreferenceRecord, profiles) + offsetof(ProfileBlock, settings) == 64);
static_assert(offsetof(PreferenceRecord, profiles) + offsetof(ProfileBlock, settings) +
                  offsetof(ClientPrefBlock, destinations) ==
              116);
static_assert(offsetof(PreferenceRecord, profiles) + offsetof(ProfileBlock, destination) == 1056);
static_assert(offsetof(PreferenceRecord, profiles) + offsetof(ProfileBlock, settings) +
                  offsetof(ClientPrefBlock, reservation) ==
              1048);
static_assert(offsetof(PreferenceRecord, profiles) + sizeof(ProfileBlock) == 1088);
static_assert(offsetof(PreferenceRecord, profiles) + 2 * sizeof(ProfileBlock) == 2152);
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, uniqueId) == 100);
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, location) == 160);
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, address) == 268);
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, modelName) == 272);
static_assert(offsetof(DeviceRecord, discovery) + offsetof(DiscoveryRecord, firmwareVersion) ==
              313);
}  // namespace pellux
