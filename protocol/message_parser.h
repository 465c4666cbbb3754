#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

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

ParsedMessage parseMessage(std::span<const uint8_t> bytes);

}  // namespace pellux
