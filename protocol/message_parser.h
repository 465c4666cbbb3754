#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "common/records.h"
#include "protocol/message_format.h"

namespace pellux {

// One received message, classified. The record, when the kind carries one, has exactly the
// size of that kind's record and belongs to the caller.
struct ParsedMessage {
    MessageKind kind = MessageKind::Rejected;
    std::vector<uint8_t> record;

    bool hasRecord() const { return !record.empty(); }

    // A copy of the record when it has the size of T.
    template <class T>
    std::optional<T> recordAs() const {
        if (record.size() != sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, record.data(), sizeof(T));
        return value;
    }
};

// Classifies one received message. Input from the network is handled as follows:
// - the message ends where its header's body length says, or where the bytes end if sooner;
// - an element whose length runs past that end rejects the message (-1); the status trap,
//   which tolerates unknown names, instead keeps the values read before it;
// - a value longer than its record field fills the field and the rest is dropped; a shorter
//   integer fills the field's leading bytes;
// - scan data without a complete data block is recognised (kind 100) but has no record, and a
//   block's declared length is cut to the data bytes that arrived (at most kScanDataMax).
// The caller must check hasRecord() before using a scan data result.
ParsedMessage parseMessage(std::span<const uint8_t> bytes);

// A scan data message read where it lies: the record's fields before its data, and the data
// bytes that arrived (at most kScanDataMax; the record's length may claim fewer), which stay
// in `bytes`. Exactly what parseMessage would put in the record, without copying the block;
// nothing whenever parseMessage gives no scan data record.
struct ScanDataView {
    std::array<uint8_t, offsetof(ScanDataRecord, data)> head;
    std::span<const uint8_t> data;
};
std::optional<ScanDataView> viewScanData(std::span<const uint8_t> bytes);

}  // namespace pellux
