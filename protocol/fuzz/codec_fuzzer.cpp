// libFuzzer entry for the message parser: any bytes a scanner could send must parse to a
// sound result without touching memory outside the input or the record.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "protocol/codec.h"
#include "protocol/tests/parse_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught even when the fuzzer's own
    // buffer is larger.
    std::vector<uint8_t> input(data, data + size);
    pellux::MessageCodec codec;
    pellux::ParsedMessage parsed = codec.Parse(input);
    const char* fault = pellux::test::parseResultFault(parsed, size);
    if (fault[0] == 0)
        fault = pellux::test::scanDataViewFault(parsed, input);
    if (fault[0] != 0) {
        std::fprintf(stderr, "unsound parse result (kind %d): %s\n", int(parsed.kind), fault);
        std::abort();
    }
    return 0;
}
