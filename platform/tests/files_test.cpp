/*
 * Tests that replaceFile and the INI writer replace a file whole. New content arrives complete,
 * permissions survive, no temporary file remains, and a write that fails part way, forced here by
 * a file-size limit, leaves the previous bytes as they were. Each test runs in a fresh folder made
 * by mkdtemp and removed afterwards.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable copy.
        std::string pattern = fs::temp_directory_path() / "pellux-files-XXXXXX";
        m_dir = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t entries() const {
        return size_t(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    std::string m_dir;
};

TEST_F(FilesTest, ReplacesContentAndKeepsPermissions) {
    const std::string path = m_dir + "/file.dat";
    ASSERT_TRUE(platform::replaceFile(path, "first\n"));
    EXPECT_EQ(contentOf(path), "first\n");
    // Changed between the two writes, so the mode check below shows the second write carried 0640
    // over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(platform::replaceFile(path, "second, longer\n"));
    EXPECT_EQ(contentOf(path), "second, longer\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
}

TEST_F(FilesTest, MissingFolderIsAnErrorAndLeavesNothing) {
    const platform::SysStatus result = platform::replaceFile(m_dir + "/none/file.dat", "x");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, ENOENT);
    // The failed write creates nothing in m_dir either.
    EXPECT_EQ(entries(), 0u);
}

// A write that fails half way (here: the file size limit, as a full disk would) must leave
// the old file whole, for a profile written through the INI writer too.
TEST_F(FilesTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string path = m_dir + "/PXCST.dat";
    const std::string old = "[RemoteMode]\nNEWIP=192.168.0.10\n[Tooltip]\nProjectName=Pellux\n";
    std::ofstream(path) << old;

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past the limit makes the write fail with EFBIG instead of
    // killing the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The rewritten profile with its 200-character value and the 100-byte content both exceed 40
    // bytes, so each write fails part way.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        platform::writeProfileString(path, "RemoteMode", "NEWIP", std::string(200, '1'));
    const platform::SysStatus replaced = platform::replaceFile(path, std::string(100, 'x'));
    // Limit and handler are restored before the checks, so the remaining tests run without them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(replaced.error, EFBIG);
    EXPECT_EQ(contentOf(path), old);
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
