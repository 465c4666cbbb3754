#pragma once

// The attribute lists of every message the PC understands, and the rule that matches a
// received attribute name against them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/message_format.h"

namespace pellux {

// How a received value is stored in its record field.
enum class FieldKind : uint8_t {
    Ignored,  // the attribute is accepted but its value is not kept
    Integer,  // big-endian integer (or coordinate bits) of `width` bytes, stored in host order
    Raw,      // bytes copied as sent
};

struct AttributeField {
    std::string_view name;
    FieldKind kind;
    uint16_t offset;  // into the record
    uint16_t width;   // the field's size: the most a value may fill
};

struct MessageEntry {
    MessageKind kind;
    Group group;
    std::span<const AttributeField> attributes;
    // How many leading list entries may open the message (the rest only follow).
    size_t openingNames;
    size_t recordSize;  // 0: the message carries no record
    // The status trap keeps what it read when it meets a name it does not know.
    bool stopAtUnknown;
};

// A received name matches a listed one when it equals the listed name's leading part of the
// same length, letter case aside; an empty name therefore matches anything.
bool nameMatches(std::string_view received, std::string_view listed);

// Index of the first attribute in the list the name matches.
std::optional<size_t> findAttribute(std::span<const AttributeField> list, std::string_view name);

// The message a first attribute opens, searched in catalogue order for the given class.
const MessageEntry* findMessage(MessageClass messageClass, uint8_t tag, std::string_view name);

// The catalogue entry the parser handles specially.
const MessageEntry& scanDataMessage();

}  // namespace pellux
