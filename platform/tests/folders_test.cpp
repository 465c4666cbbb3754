/*
 * Tests folderIsWritable: it accepts a writable folder with or without a trailing slash and leaves
 * what is in it as it was, and it refuses an empty path, a missing path, a regular file and
 * /proc/self/.
 */
#include "platform/folders.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // folder.
    fs::path path = fs::temp_directory_path() / ("pellux-folders-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(FolderIsWritable, ProbesWithoutLeavingOrTouchingFiles) {
    TempFolder temp;
    // A file of the user's that carries the name a simpler probe would use stays as it is.
    std::ofstream(temp.path / "ScanFolder") << "keep me";
    for (const std::string& folder : {temp.path.string(), temp.path.string() + "/"})
        EXPECT_TRUE(folderIsWritable(folder)) << folder;
    // Still seven bytes: the user's file was neither rewritten nor truncated.
    EXPECT_EQ(fs::file_size(temp.path / "ScanFolder"), 7u);
    // Only the user's file is left, so the probe removed whatever it made.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 1);
}

TEST(FolderIsWritable, RefusesWhatIsNoWritableFolder) {
    TempFolder temp;
    std::ofstream(temp.path / "file") << "x";
    for (const std::string& folder : {std::string(), (temp.path / "missing").string(),
                                      (temp.path / "file").string(), std::string("/proc/self/")})
        EXPECT_FALSE(folderIsWritable(folder)) << folder;
}

}  // namespace
}  // namespace platform
