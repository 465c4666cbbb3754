#pragma once

// Crafting received messages for parser tests: attributes in any order, with any tag, and
// raw tails for truncated or extra bytes.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/message_format.h"
#include "protocol/message_writer.h"

namespace pellux::test {

using Bytes = std::vector<uint8_t>;

struct Attr {
    uint8_t group;
    std::string name;
    uint8_t valueTag;
    Bytes value;
};

inline Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes be16(uint16_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
inline Bytes beFloat(float v) {
    return be32(std::bit_cast<uint32_t>(v));
}
inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
inline Bytes pattern(size_t n, uint8_t start = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i);
    return b;
}

constexpr uint8_t kDev = uint8_t(Group::Device);
constexpr uint8_t kCli = uint8_t(Group::Client);
constexpr uint8_t kData = uint8_t(Group::Data);

inline Attr dev(std::string name, Bytes value, uint8_t tag = 0x06) {
    return {kDev, std::move(name), tag, std::move(value)};
}
inline Attr cli(std::string name, Bytes value, uint8_t tag = 0x06) {
    return {kCli, std::move(name), tag, std::move(value)};
}

// A well-formed message of the given class; `tail` is appended after the attributes and
// counted in the body length.
inline Bytes message(MessageClass messageClass, std::initializer_list<Attr> attributes,
                     const Bytes& tail = {}) {
    Bytes out(200000, 0);
    MessageWriter writer(out, messageClass);
    for (const Attr& a : attributes) {
        writer.element(a.group, text(a.name));
        writer.element(a.valueTag, a.value);
    }
    writer.raw(tail);
    out.resize(writer.finish().value_or(0));
    return out;
}

inline Bytes request(std::initializer_list<Attr> a, const Bytes& tail = {}) {
    return message(MessageClass::Request, a, tail);
}
inline Bytes response(std::initializer_list<Attr> a, const Bytes& tail = {}) {
    return message(MessageClass::Response, a, tail);
}
inline Bytes trap(std::initializer_list<Attr> a, const Bytes& tail = {}) {
    return message(MessageClass::Trap, a, tail);
}

}  // namespace pellux::test
