/*
 * Builds the bytes a scanner would send, for feeding to the codec under test. Each helper chains
 * sim::MessageWriter attribute calls and returns what finish() produces. The subscribe,
 * unsubscribe and discovery replies fix their attribute names, groups and tags; only the values
 * vary.
 */
#pragma once

// What a scanner sends, built with the simulator's own writer (not with the codec under test).

#include <string>
#include <vector>

#include "wire.h"

namespace pellux::test {

inline std::vector<uint8_t> deviceMessage(uint8_t messageClass, const std::string& name,
                                          uint8_t tag, const sim::Bytes& value) {
    return sim::MessageWriter(messageClass).attribute(sim::kDeviceGroup, name, tag, value).finish();
}

// `prefix` is put before every attribute name, and `status` must hold five bytes in record order.
inline std::vector<uint8_t> statusMessage(uint8_t messageClass, const char* prefix,
                                          const uint8_t status[5]) {
    // Attributes in catalogue order; the record order is pellux busy, busy, pause, idle, error.
    sim::MessageWriter w(messageClass);
    const char* names[] = {"scanner-busy", "scanner-pause", "scanner-idle", "scanner-error",
                           "pellux-busy"};
    // Maps catalogue position to record position: "scanner-busy" (i=0) takes status[1], while
    // "pellux-busy" (i=4) takes status[0].
    const int index[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i)
        w.attribute(sim::kDeviceGroup, std::string(prefix) + names[i], sim::kTagByte,
                    {status[index[i]]});
    return w.finish();
}

// The signed result goes out as its 32-bit pattern, so -1 is sent as 0xFFFFFFFF.
inline std::vector<uint8_t> subscribeReply(int32_t result) {
    return sim::MessageWriter(sim::kResponse)
        .attribute(sim::kClientGroup, "std-scan-subscribe-response", sim::kTagStatus,
                   sim::be32(uint32_t(result)))
        .finish();
}

inline std::vector<uint8_t> unsubscribeReply() {
    return sim::MessageWriter(sim::kResponse)
        .attribute(sim::kClientGroup, "std-scan-unsubscribe-response", sim::kTagStatus,
                   sim::be32(0))
        .finish();
}

// Both attributes carry the octets tag, and uid is written as given.
inline std::vector<uint8_t> discoveryReply(const sim::Bytes& uid, const std::string& model) {
    return sim::MessageWriter(sim::kResponse)
        .attribute(sim::kDeviceGroup, "std-scan-discovery-uid", sim::kTagOctets, uid)
        .attribute(sim::kDeviceGroup, "std-scan-discovery-model-name", sim::kTagOctets,
                   sim::text(model))
        .finish();
}

}  // namespace pellux::test
