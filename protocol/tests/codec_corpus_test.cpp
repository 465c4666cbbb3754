/*
 * Runs the parser over message files stored under protocol/tests/data and checks each result with
 * the shared invariant helpers, which return an empty string when the parse result and its
 * in-place scan-data view agree. One test also requires the message kind written in each file's
 * name. The other only requires every stored input to parse without breaking those invariants.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/codec.h"
#include "protocol/tests/parse_invariants.h"

namespace pellux {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path dataDir(const char* name) {
    // Rooted at PELLUX_SOURCE_DIR, so the path does not depend on the working directory.
    return fs::path(PELLUX_SOURCE_DIR) / "protocol" / "tests" / "data" / name;
}

// Sample messages written by an independent encoder; the file name starts with the kind the
// parser must report ("kind16-document-start.bin", "kind-1-truncated-value.bin").
TEST(CodecCorpus, SampleMessagesParseToTheKindInTheirName) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dataDir("messages"))) {
        std::string name = entry.path().filename().string();
        ASSERT_EQ(name.rfind("kind", 0), 0u) << name;
        // atoi reads the number after "kind", sign included: "kind16-..." gives 16 and
        // "kind-1-..." gives -1.
        int expected = std::atoi(name.c_str() + 4);
        const auto bytes = readFile(entry.path());
        ParsedMessage parsed = MessageCodec().Parse(bytes);
        EXPECT_EQ(int(parsed.kind), expected) << name;
        EXPECT_STREQ(test::parseResultFault(parsed, entry.file_size()), "") << name;
        EXPECT_STREQ(test::scanDataViewFault(parsed, bytes), "") << name;
        ++files;
    }
    // Fails if the directory held no sample files at all.
    EXPECT_GT(files, 0);
}

// Inputs the fuzzer once found troublesome stay here for good.
TEST(CodecCorpus, FuzzRegressionInputsParseSoundly) {
    for (const auto& entry : fs::directory_iterator(dataDir("fuzz"))) {
        std::string name = entry.path().filename().string();
        // Skips subdirectories and hidden files.
        if (!entry.is_regular_file() || name.starts_with("."))
            continue;
        const auto bytes = readFile(entry.path());
        ParsedMessage parsed = MessageCodec().Parse(bytes);
        EXPECT_STREQ(test::parseResultFault(parsed, entry.file_size()), "") << name;
        EXPECT_STREQ(test::scanDataViewFault(parsed, bytes), "") << name;
    }
}

}  // namespace
}  // namespace pellux
