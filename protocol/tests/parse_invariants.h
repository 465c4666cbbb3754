#pragma once

// What any result of Parse must satisfy, whatever the input: shared by the corpus test and
// the fuzz target.

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "common/records.h"
#include "protocol/message_parser.h"

namespace pellux::test {

// The record size a kind carries, or nothing for a value Parse never produces.
inline std::optional<size_t> recordSizeFor(MessageKind kind) {
    switch (kind) {
        case MessageKind::Rejected:
        case MessageKind::Unrecognised:
        case MessageKind::UnsubscribeReply:
        case MessageKind::ClientPrefRequest:
        case MessageKind::SessionOpen:
        case MessageKind::DocumentEnd:
        case MessageKind::SessionEnd:
        case MessageKind::JobCancel:
            return 0;
        case MessageKind::DiscoveryReply:
            return sizeof(DiscoveryRecord);
        case MessageKind::SubscribeReply:
        case MessageKind::GetTimeoutReply:
        case MessageKind::NotifyTimeoutTrap:
            return 4;
        case MessageKind::GetStatusReply:
        case MessageKind::StatusTrap:
            return sizeof(DeviceStatusRecord);
        case MessageKind::FindDeviceReply:
        case MessageKind::AddressTrap:
        case MessageKind::ConnectionRequestTrap:
        case MessageKind::StartupTrap:
            return sizeof(DeviceIdRecord);
        case MessageKind::LocationTrap:
            return sizeof(LocationRecord);
        case MessageKind::FirmwareTrap:
            return sizeof(FirmwareVersionRecord);
        case MessageKind::ClientPrefAppRequest:
            return sizeof(ApplicationNameRecord);
        case MessageKind::DocumentStart:
            return sizeof(DocumentStartRecord);
        case MessageKind::PageStart:
        case MessageKind::PageEnd:
            return sizeof(PageRecord);
        case MessageKind::ScanData:
            return sizeof(ScanDataRecord);
    }
    return std::nullopt;
}

// Empty when the result is sound, else what is wrong with it.
inline const char* parseResultFault(const ParsedMessage& parsed, size_t inputSize) {
    std::optional<size_t> size = recordSizeFor(parsed.kind);
    if (!size)
        return "kind Parse never produces";
    // Scan data may come without its record; every other kind has exactly its record.
    bool sizeOk = parsed.record.size() == *size ||
                  (parsed.kind == MessageKind::ScanData && parsed.record.empty());
    if (!sizeOk)
        return "record size does not match the kind";
    if (parsed.kind == MessageKind::ScanData && parsed.hasRecord()) {
        uint32_t length;
        std::memcpy(&length, parsed.record.data() + offsetof(ScanDataRecord, length), 4);
        if (length > kScanDataMax || length > inputSize)
            return "scan data length claims more than arrived";
    }
    return "";
}

// Empty when the in-place view of the same input agrees with the parsed record: present exactly
// when Parse gives a scan data record, with the same fields and the same data bytes, all of them
// within the input.
inline const char* scanDataViewFault(const ParsedMessage& parsed, std::span<const uint8_t> input) {
    const std::optional<ScanDataView> view = viewScanData(input);
    const bool record = parsed.kind == MessageKind::ScanData && parsed.hasRecord();
    if (view.has_value() != record)
        return "scan data view present where Parse gives no record, or missing";
    if (!view)
        return "";
    if (std::memcmp(view->head.data(), parsed.record.data(), view->head.size()) != 0)
        return "scan data view fields differ from the record's";
    if (view->data.data() < input.data() ||
        view->data.data() + view->data.size() > input.data() + input.size())
        return "scan data view outside the input";
    const uint8_t* recordData = parsed.record.data() + offsetof(ScanDataRecord, data);
    if (view->data.size() > kScanDataMax ||
        std::memcmp(view->data.data(), recordData, view->data.size()) != 0)
        return "scan data view bytes differ from the record's";
    return "";
}

}  // namespace pellux::test
