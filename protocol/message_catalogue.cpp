/*
 * Holds the fixed catalogue of messages the PC parses, one table each for requests, replies and
 * traps, plus the lookups over it. Each entry pairs a group tag with an attribute list, and each
 * row of that list gives a name, how its value is stored and where in the record it lands.
 * findMessage picks the class's table and keeps only entries whose group equals the first
 * element's tag. It then tries the first name against each entry's opening names. findAttribute
 * maps each later name to a row through nameMatches, which compares by prefix and ignores case.
 * Because the first hit wins, the order of rows and entries decides which one a short name
 * selects.
 */
#include "protocol/message_catalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/records.h"
#include "platform/ascii.h"

namespace pellux {

namespace {

constexpr FieldKind kIgnored = FieldKind::Ignored;
constexpr FieldKind kInteger = FieldKind::Integer;
constexpr FieldKind kRaw = FieldKind::Raw;

// Expands to an AttributeField's offset and width, so a value is written exactly over the named
// member; both must fit in 16 bits.
#define FIELD(record, member) uint16_t(offsetof(record, member)), uint16_t(sizeof(record::member))

// Replies, in catalogue order.
constexpr AttributeField kDiscoveryReply[] = {
    {"std-scan-discovery-uid", kRaw, FIELD(DiscoveryRecord, uniqueId)},
    {"std-scan-discovery-xresolution-flag", kInteger, FIELD(DiscoveryRecord, xResolutionFlags)},
    {"std-scan-discovery-yresolution-flag", kInteger, FIELD(DiscoveryRecord, yResolutionFlags)},
    {"std-scan-discovery-bw-xresolution-flag", kInteger,
     FIELD(DiscoveryRecord, bwXResolutionFlags)},
    {"std-scan-discovery-bw-yresolution-flag", kInteger,
     FIELD(DiscoveryRecord, bwYResolutionFlags)},
    {"std-scan-discovery-max-width", kInteger, FIELD(DiscoveryRecord, maxWidth)},
    {"std-scan-discovery-max-height", kInteger, FIELD(DiscoveryRecord, maxHeight)},
    {"std-scan-discovery-image-composition", kInteger, FIELD(DiscoveryRecord, compositions)},
    {"std-scan-discovery-brightness-step", kRaw, FIELD(DiscoveryRecord, brightnessStep)},
    {"std-scan-discovery-image-compression", kInteger, FIELD(DiscoveryRecord, compressions)},
    {"std-scan-discovery-file-type", kInteger, FIELD(DiscoveryRecord, fileTypes)},
    {"std-scan-discovery-scanner-type", kInteger, FIELD(DiscoveryRecord, scannerType)},
    {"std-scan-discovery-exception", kInteger, FIELD(DiscoveryRecord, exceptionFlags)},
    {"std-scan-discovery-paper-size-detect", kInteger, FIELD(DiscoveryRecord, paperDetectModes)},
    {"std-scan-discovery-location", kRaw, FIELD(DiscoveryRecord, location)},
    {"std-scan-discovery-ip", kInteger, FIELD(DiscoveryRecord, address)},
    {"std-scan-discovery-model-name", kRaw, FIELD(DiscoveryRecord, modelName)},
    {"std-scan-discovery-firmware-version", kRaw, FIELD(DiscoveryRecord, firmwareVersion)},
    {"std-scan-discovery-unit", kRaw, FIELD(DiscoveryRecord, unit)},
};

// The timeout reply's record is a bare TimeoutValue, so its one field starts at offset 0 and spans
// the whole record.
constexpr AttributeField kGetTimeoutReply[] = {
    {"std-scan-gettimeout-timeout", kInteger, 0, sizeof(TimeoutValue)},
};

// Shares DeviceStatusRecord with the status trap below, so a reply and a trap fill the same
// fields. Their names differ only in the "getstatus"/"statustrap" word.
constexpr AttributeField kGetStatusReply[] = {
    {"std-scan-getstatus-scanner-busy", kRaw, FIELD(DeviceStatusRecord, scannerBusy)},
    {"std-scan-getstatus-scanner-pause", kRaw, FIELD(DeviceStatusRecord, scannerPause)},
    {"std-scan-getstatus-scanner-idle", kRaw, FIELD(DeviceStatusRecord, scannerIdle)},
    {"std-scan-getstatus-scanner-error", kRaw, FIELD(DeviceStatusRecord, scannerError)},
    {"std-scan-getstatus-pellux-busy", kRaw, FIELD(DeviceStatusRecord, pelluxBusy)},
};

constexpr AttributeField kFindDeviceReply[] = {
    {"std-scan-find-device-uid-response", kRaw, 0, sizeof(DeviceIdRecord)},
};

constexpr AttributeField kSubscribeReply[] = {
    {"std-scan-subscribe-response", kInteger, 0, sizeof(SubscribeResult)},
};

// Width and record size are both 0, so the reply is recognised but its record stays empty.
constexpr AttributeField kUnsubscribeReply[] = {
    {"std-scan-unsubscribe-response", kIgnored, 0, 0},
};

// Traps.
constexpr AttributeField kStatusTrap[] = {
    {"std-scan-statustrap-scanner-busy", kRaw, FIELD(DeviceStatusRecord, scannerBusy)},
    {"std-scan-statustrap-scanner-pause", kRaw, FIELD(DeviceStatusRecord, scannerPause)},
    {"std-scan-statustrap-scanner-idle", kRaw, FIELD(DeviceStatusRecord, scannerIdle)},
    {"std-scan-statustrap-scanner-error", kRaw, FIELD(DeviceStatusRecord, scannerError)},
    {"std-scan-statustrap-pellux-busy", kRaw, FIELD(DeviceStatusRecord, pelluxBusy)},
};

// Each single-field trap fills its whole record type from offset 0. A longer raw value is cut to
// the record's size, and a shorter one leaves the tail zero.
constexpr AttributeField kNotifyTimeoutTrap[] = {
    {"std-scan-notifytimeout-timeout", kInteger, 0, sizeof(TimeoutValue)},
};
constexpr AttributeField kLocationTrap[] = {
    {"std-scan-capabilitytrap-location", kRaw, 0, sizeof(LocationRecord)},
};
constexpr AttributeField kAddressTrap[] = {
    {"std-scan-capabilitytrap-ip", kRaw, 0, sizeof(DeviceIdRecord)},
};
constexpr AttributeField kFirmwareTrap[] = {
    {"std-scan-capabilitytrap-firmware-version", kRaw, 0, sizeof(FirmwareVersionRecord)},
};
constexpr AttributeField kStartupTrap[] = {
    {"std-scan-startuptrap-uid", kRaw, 0, sizeof(DeviceIdRecord)},
};
constexpr AttributeField kConnectionRequestTrap[] = {
    {"std-scan-request-tcp-connection", kRaw, 0, sizeof(DeviceIdRecord)},
};

// Session requests.
constexpr AttributeField kSessionOpen[] = {{"std-scan-session-open", kIgnored, 0, 0}};

// The record is kept only when the application name is present (kind 13).
constexpr AttributeField kClientPref[] = {
    {"std-scan-getclientpref", kIgnored, 0, 0},
    {"std-scan-getclientpref-application-name", kRaw, 0, sizeof(ApplicationNameRecord)},
};

// The application name is sized to one element of destinations, so only destinations[0] is filled
// and longer names are cut. Row order matters under prefix matching: a received
// "std-scan-document-x" hits x1 before it reaches xresolution.
constexpr AttributeField kDocumentStart[] = {
    {"std-scan-document-start", kIgnored, 0, 0},
    {"std-scan-document-x1", kInteger, FIELD(DocumentStartRecord, x1)},
    {"std-scan-document-y1", kInteger, FIELD(DocumentStartRecord, y1)},
    {"std-scan-document-x2", kInteger, FIELD(DocumentStartRecord, x2)},
    {"std-scan-document-y2", kInteger, FIELD(DocumentStartRecord, y2)},
    {"std-scan-document-xresolution", kInteger, FIELD(DocumentStartRecord, xResolution)},
    {"std-scan-document-yresolution", kInteger, FIELD(DocumentStartRecord, yResolution)},
    {"std-scan-document-image-composition", kInteger, FIELD(DocumentStartRecord, composition)},
    {"std-scan-document-image-flavor", kInteger, FIELD(DocumentStartRecord, imageFlavour)},
    {"std-scan-document-image-planar", kInteger, FIELD(DocumentStartRecord, imagePlanar)},
    {"std-scan-document-brightness", kRaw, FIELD(DocumentStartRecord, brightness)},
    {"std-scan-document-image-compression", kInteger, FIELD(DocumentStartRecord, compression)},
    {"std-scan-document-file-type", kInteger, FIELD(DocumentStartRecord, fileType)},
    {"std-scan-document-paper-size-detect", kInteger, FIELD(DocumentStartRecord, paperDetectMode)},
    // Accepted, but the record's scanner type stays 0.
    {"std-scan-document-scanner-type", kIgnored, 0, 0},
    {"std-scan-document-application-name", kRaw,
     uint16_t(offsetof(DocumentStartRecord, destinations)),
     uint16_t(sizeof(DocumentStartRecord::destinations[0]))},
};

// PageStart and PageEnd carry the same three fields. With openingNames 1, only
// "std-scan-page-start" or "std-scan-page-end" can open the message, so the shared names never
// choose between them.
constexpr AttributeField kPageStart[] = {
    {"std-scan-page-start", kIgnored, 0, 0},
    {"std-scan-page-paper-type", kInteger, FIELD(PageRecord, paperType)},
    {"std-scan-page-widthpixel", kInteger, FIELD(PageRecord, width)},
    {"std-scan-page-heightpixel", kInteger, FIELD(PageRecord, height)},
};

constexpr AttributeField kPageEnd[] = {
    {"std-scan-page-end", kIgnored, 0, 0},
    {"std-scan-page-paper-type", kInteger, FIELD(PageRecord, paperType)},
    {"std-scan-page-widthpixel", kInteger, FIELD(PageRecord, width)},
    {"std-scan-page-heightpixel", kInteger, FIELD(PageRecord, height)},
};

// These messages list only their opening name. Any later attribute whose name is not a prefix of
// it rejects the message.
constexpr AttributeField kDocumentEnd[] = {{"std-scan-document-end", kIgnored, 0, 0}};
constexpr AttributeField kSessionEnd[] = {{"std-scan-session-end", kIgnored, 0, 0}};
constexpr AttributeField kJobCancel[] = {{"std-scan-job-cancel", kIgnored, 0, 0}};

// Its value is the block's error code; the scan data record's first field takes it.
constexpr AttributeField kScanData[] = {
    {"std-scan-scandata-error", kInteger, FIELD(ScanDataRecord, progress)},
};

#undef FIELD

// Stands for "every name may open the message"; findMessage clamps it with std::min to the list's
// real size.
constexpr size_t kAll = SIZE_MAX;

// Row fields, in order: kind, group tag the first element must carry, attribute list, count of
// opening names, record size, stop-at-unknown flag.
constexpr MessageEntry kResponses[] = {
    {MessageKind::DiscoveryReply, Group::Device, kDiscoveryReply, kAll, sizeof(DiscoveryRecord),
     false},
    {MessageKind::GetTimeoutReply, Group::Device, kGetTimeoutReply, 1, sizeof(TimeoutValue), false},
    {MessageKind::GetStatusReply, Group::Device, kGetStatusReply, kAll, sizeof(DeviceStatusRecord),
     false},
    {MessageKind::FindDeviceReply, Group::Device, kFindDeviceReply, 1, sizeof(DeviceIdRecord),
     false},
    {MessageKind::SubscribeReply, Group::Client, kSubscribeReply, 1, sizeof(SubscribeResult),
     false},
    {MessageKind::UnsubscribeReply, Group::Client, kUnsubscribeReply, 1, 0, false},
};

// The status trap is the only entry with stopAtUnknown set. It may also open with any of its five
// names, since its opening count is kAll.
constexpr MessageEntry kTraps[] = {
    {MessageKind::StatusTrap, Group::Device, kStatusTrap, kAll, sizeof(DeviceStatusRecord), true},
    {MessageKind::NotifyTimeoutTrap, Group::Device, kNotifyTimeoutTrap, 1, sizeof(TimeoutValue),
     false},
    {MessageKind::LocationTrap, Group::Device, kLocationTrap, 1, sizeof(LocationRecord), false},
    {MessageKind::AddressTrap, Group::Device, kAddressTrap, 1, sizeof(DeviceIdRecord), false},
    {MessageKind::FirmwareTrap, Group::Device, kFirmwareTrap, 1, sizeof(FirmwareVersionRecord),
     false},
    {MessageKind::StartupTrap, Group::Device, kStartupTrap, 1, sizeof(DeviceIdRecord), false},
    {MessageKind::ConnectionRequestTrap, Group::Device, kConnectionRequestTrap, 1,
     sizeof(DeviceIdRecord), false},
};

constexpr MessageEntry kRequests[] = {
    {MessageKind::SessionOpen, Group::Client, kSessionOpen, 1, 0, false},
    {MessageKind::ClientPrefAppRequest, Group::Client, kClientPref, 1,
     sizeof(ApplicationNameRecord), false},
    {MessageKind::DocumentStart, Group::Client, kDocumentStart, 1, sizeof(DocumentStartRecord),
     false},
    {MessageKind::PageStart, Group::Client, kPageStart, 1, sizeof(PageRecord), false},
    {MessageKind::PageEnd, Group::Client, kPageEnd, 1, sizeof(PageRecord), false},
    {MessageKind::DocumentEnd, Group::Client, kDocumentEnd, 1, 0, false},
    {MessageKind::SessionEnd, Group::Client, kSessionEnd, 1, 0, false},
    {MessageKind::JobCancel, Group::Client, kJobCancel, 1, 0, false},
    {MessageKind::ScanData, Group::Data, kScanData, 1, sizeof(ScanDataRecord), false},
};

// scanDataMessage() returns kRequests[8] by index, so reordering kRequests fails this check at
// compile time instead of handing the parser the wrong entry.
static_assert(kRequests[8].kind == MessageKind::ScanData);

}  // namespace

bool nameMatches(std::string_view received, std::string_view listed) {
    // A longer received name can never be a prefix of the listed one. The check also keeps every
    // later read of listed[i] inside its bounds.
    if (received.size() > listed.size())
        return false;
    // Names nearly always arrive as the catalogue spells them, and the names of one message
    // share long beginnings ("std-scan-page-start-..."): eight bytes at a time while they agree
    // exactly, then letter by letter, ignoring case, from the first word that differs.
    size_t i = 0;
    // Since received is no longer than listed, each 8-byte read lies within both strings. memcpy
    // reads unaligned words without alignment faults, and comparing whole words for equality does
    // not depend on byte order.
    for (; i + 8 <= received.size(); i += 8) {
        uint64_t a, b;
        std::memcpy(&a, received.data() + i, sizeof a);
        std::memcpy(&b, listed.data() + i, sizeof b);
        // On a differing word, i stays at that word's start, and the loop below rechecks it byte
        // by byte. For example, "STD-scan" against "std-scan-page" breaks at i=0 and then matches
        // ignoring case.
        if (a != b)
            break;
    }
    // Also covers the tail shorter than 8 bytes. For example, "std-scan-pagex" against
    // "std-scan-page-end" passes the first word, then fails at byte 13, where 'x' meets '-'.
    for (; i < received.size(); ++i) {
        if (platform::lowerAscii(received[i]) != platform::lowerAscii(listed[i]))
            return false;
    }
    return true;
}

// A linear scan in list order, so when a received name is a prefix of several listed names, the
// earliest row wins. An empty name always returns index 0.
std::optional<size_t> findAttribute(std::span<const AttributeField> list, std::string_view name) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (nameMatches(name, list[i].name))
            return i;
    }
    return std::nullopt;
}

const MessageEntry* findMessage(MessageClass messageClass, uint8_t tag, std::string_view name) {
    std::span<const MessageEntry> entries;
    // A class outside the three cases leaves entries empty, so the loop finds nothing and nullptr
    // is returned.
    switch (messageClass) {
        case MessageClass::Request:
            entries = kRequests;
            break;
        case MessageClass::Response:
            entries = kResponses;
            break;
        case MessageClass::Trap:
            entries = kTraps;
            break;
    }
    for (const MessageEntry& entry : entries) {
        // The first element's tag must equal the entry's group byte. For example, tag 0x21 can
        // only reach ScanData, the one Data entry.
        if (tag != uint8_t(entry.group))
            continue;
        // Entries whose opening count is 1 are matched on their first name alone; kAll widens the
        // search to the whole list.
        size_t opening = std::min(entry.openingNames, entry.attributes.size());
        // The first matching entry in table order wins. A request tagged Client named
        // "std-scan-page" therefore opens PageStart, not PageEnd.
        if (findAttribute(entry.attributes.first(opening), name))
            return &entry;
    }
    return nullptr;
}

const MessageEntry& scanDataMessage() {
    // The parser uses this entry's first row to store the block's error code into the record's
    // progress field.
    return kRequests[8];
}

}  // namespace pellux
