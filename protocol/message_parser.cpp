#include "protocol/message_parser.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>

#include "common/records.h"
#include "protocol/message_catalogue.h"
#include "protocol/message_writer.h"

namespace pellux {

namespace {

// Reads elements from a message without ever looking past its end.
class ElementReader {
public:
    explicit ElementReader(std::span<const uint8_t> message)
        : m_message(message), m_position(kHeaderSize) {}

    bool atEnd() const { return m_position >= m_message.size(); }
    size_t position() const { return m_position; }

    struct Element {
        uint8_t tag;
        std::span<const uint8_t> content;
    };

    // Nothing when the element's header or its declared content runs past the message end.
    std::optional<Element> next() {
        size_t left = m_message.size() - m_position;
        if (left < kElementHeaderSize)
            return std::nullopt;
        const uint8_t* at = m_message.data() + m_position;
        size_t length = getBigEndian16(at + 1);
        if (length > left - kElementHeaderSize)
            return std::nullopt;
        m_position += kElementHeaderSize + length;
        return Element{at[0], {at + kElementHeaderSize, length}};
    }

private:
    std::span<const uint8_t> m_message;
    size_t m_position;
};

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A value shorter than its integer field supplies the field's leading (most significant)
// bytes; a longer one is cut to the field's width. The result is stored in host order.
void storeInteger(uint8_t* field, size_t width, std::span<const uint8_t> value) {
    uint32_t number = 0;
    size_t count = std::min(value.size(), width);
    for (size_t i = 0; i < count; ++i)
        number |= uint32_t(value[i]) << (8 * (width - 1 - i));
    if (width == 4) {
        std::memcpy(field, &number, 4);
    } else if (width == 2) {
        uint16_t shortNumber = uint16_t(number);
        std::memcpy(field, &shortNumber, 2);
    }
}

void storeValue(const AttributeField& field, std::span<uint8_t> record,
                std::span<const uint8_t> value) {
    if (field.kind == FieldKind::Ignored || size_t(field.offset) + field.width > record.size())
        return;
    uint8_t* target = record.data() + field.offset;
    if (field.kind == FieldKind::Integer) {
        storeInteger(target, field.width, value);
    } else {
        // Raw bytes beyond the field's width are dropped; the rest of the field stays zero.
        size_t count = std::min<size_t>(value.size(), field.width);
        if (count > 0)
            std::memcpy(target, value.data(), count);
    }
}

// Walks every attribute of the message against the message's own list. A name outside the
// list, or an element that runs past the end of the message, rejects the message; the status
// trap instead keeps what it read before that point.
ParsedMessage parseAttributes(const MessageEntry& entry, std::span<const uint8_t> message) {
    ParsedMessage result;
    std::vector<uint8_t> record(entry.recordSize, 0);
    uint32_t seen = 0;
    ElementReader reader(message);
    while (!reader.atEnd()) {
        auto name = reader.next();
        std::optional<size_t> index;
        if (name)
            index = findAttribute(entry.attributes, asText(name->content));
        auto value = index ? reader.next() : std::nullopt;
        if (!value) {
            if (!entry.stopAtUnknown)
                return result;
            break;
        }
        storeValue(entry.attributes[*index], record, value->content);
        seen |= 1u << *index;
    }

    result.kind = entry.kind;
    if (entry.kind == MessageKind::ClientPrefAppRequest && (seen & 0b10) == 0) {
        // Without the application name there is nothing for the client to pop.
        result.kind = MessageKind::ClientPrefRequest;
        return result;
    }
    result.record = std::move(record);
    return result;
}

// The scan data message: one attribute, then the data block up to the end of the message.
// Without a readable attribute the message is rejected (`recognised` false); a block that is
// missing or whose 8-byte header is cut short leaves it recognised but without a record
// (nothing here), so nothing is answered or queued for it.
std::optional<ScanDataView> viewScanDataMessage(std::span<const uint8_t> message,
                                                bool& recognised) {
    ElementReader reader(message);
    auto name = reader.next();
    auto value = name ? reader.next() : std::nullopt;
    recognised = value.has_value();
    if (!value)
        return std::nullopt;
    size_t blockAt = reader.position();
    if (blockAt >= message.size() || message[blockAt] != kDataBlockMarker ||
        message.size() - blockAt < kDataBlockHeaderSize) {
        return std::nullopt;
    }
    const uint8_t* block = message.data() + blockAt;
    // Never more data than the record holds.
    std::span<const uint8_t> data = message.subspan(blockAt + kDataBlockHeaderSize);
    data = data.first(std::min<size_t>(data.size(), kScanDataMax));

    ScanDataView view{};
    storeValue(scanDataMessage().attributes[0], view.head, value->content);
    view.head[offsetof(ScanDataRecord, blockFlags)] = block[1];
    uint16_t blockId = getBigEndian16(block + 2);
    std::memcpy(view.head.data() + offsetof(ScanDataRecord, blockId), &blockId, sizeof blockId);
    // The length never claims bytes that did not arrive: the scan job appends exactly `length`
    // bytes from the record.
    uint32_t length = std::min<uint32_t>(getBigEndian32(block + 4), uint32_t(data.size()));
    std::memcpy(view.head.data() + offsetof(ScanDataRecord, length), &length, sizeof length);
    view.data = data;
    return view;
}

ParsedMessage parseScanData(std::span<const uint8_t> message) {
    ParsedMessage result;
    bool recognised = false;
    auto view = viewScanDataMessage(message, recognised);
    if (recognised)
        result.kind = MessageKind::ScanData;
    if (!view)
        return result;
    // The data goes in once, behind its header; only the part of the field it leaves free is
    // zeroed, so the record still has its full size with nothing undefined in it.
    std::vector<uint8_t> bytes;
    bytes.reserve(sizeof(ScanDataRecord));
    bytes.insert(bytes.end(), view->head.begin(), view->head.end());
    bytes.insert(bytes.end(), view->data.begin(), view->data.end());
    bytes.resize(sizeof(ScanDataRecord));
    result.record = std::move(bytes);
    return result;
}

// The message as its header bounds it, and its catalogue entry: nothing when it is no message
// of the protocol (`wellFormed` false: rejected) or one the catalogue does not list.
const MessageEntry* classify(std::span<const uint8_t> bytes, std::span<const uint8_t>& message,
                             bool& wellFormed) {
    wellFormed = false;
    if (bytes.size() <= kHeaderSize)
        return nullptr;
    // The header's body length bounds the message; bytes beyond it are not part of it, and a
    // length beyond what arrived is cut to what arrived.
    uint64_t declared = uint64_t(kHeaderSize) + bodyLength(bytes.data());
    message = bytes.first(std::min<uint64_t>(declared, bytes.size()));
    if (message.size() <= kHeaderSize)
        return nullptr;

    uint8_t classByte = message[kClassOffset];
    if (classByte != uint8_t(MessageClass::Request) &&
        classByte != uint8_t(MessageClass::Response) && classByte != uint8_t(MessageClass::Trap)) {
        return nullptr;
    }

    ElementReader reader(message);
    auto first = reader.next();
    if (!first)
        return nullptr;
    wellFormed = true;
    return findMessage(MessageClass(classByte), first->tag, asText(first->content));
}

ParsedMessage parseChecked(std::span<const uint8_t> bytes) {
    std::span<const uint8_t> message;
    bool wellFormed = false;
    const MessageEntry* entry = classify(bytes, message, wellFormed);
    if (entry == nullptr)
        return wellFormed ? ParsedMessage{MessageKind::Unrecognised, {}} : ParsedMessage{};
    if (entry->kind == MessageKind::ScanData)
        return parseScanData(message);
    return parseAttributes(*entry, message);
}

}  // namespace

std::optional<ScanDataView> viewScanData(std::span<const uint8_t> bytes) {
    std::span<const uint8_t> message;
    bool wellFormed = false;
    const MessageEntry* entry = classify(bytes, message, wellFormed);
    if (entry == nullptr || entry->kind != MessageKind::ScanData)
        return std::nullopt;
    bool recognised = false;
    return viewScanDataMessage(message, recognised);
}

ParsedMessage parseMessage(std::span<const uint8_t> bytes) {
    try {
        return parseChecked(bytes);
    } catch (const std::bad_alloc&) {
        return ParsedMessage{};
    }
}

}  // namespace pellux
