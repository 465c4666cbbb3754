/*
 * Tests the INI reader and writer against the Windows profile rules. It covers names compared
 * without case, trimmed and unquoted values, the length limit, and defaults for a missing file,
 * section or key. It also covers integers read from the leading number, sections read in file
 * order, and writes that edit in place while keeping comments and other keys. Each test gets its
 * own file from mkstemp, removed afterwards.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ini.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellux-ini-XXXXXX";
        // mkstemp creates the file and fills in the template; only the name is kept, so the
        // descriptor is closed at once.
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = tmpl;
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    void write(const std::string& content) {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string content() {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_path;
};

TEST_F(IniTest, ReadsByTheWindowsRules) {
    const std::string longValue(300, 'x');
    // Mixes CRLF and LF line ends and puts spaces around the value, which still reads back as
    // Ready.
    write("; comment\n[Tooltip]\r\nOnline = Ready \r\nEmpty=\n[RTL]\nrtl=rtlui\n[Long]\nValue=" +
          longValue + "\n[Quoted]\nValue=\"  spaced  \"\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Tooltip", "Online", "Ready"},
        {"TOOLTIP", "online", "Ready"},      // names compare without regard to case
        {"Tooltip", "Empty", ""},            // an empty value stays empty
        {"Tooltip", "Missing", "default"},   // missing key
        {"NoSection", "Online", "default"},  // missing section
        {"rtl", "RTL", "rtlui"},
        {"Long", "Value", std::string(254, 'x')},  // cut to the 255-character buffer
        {"Quoted", "Value", "  spaced  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::readProfileString(m_path, c.section, c.key, "default"), c.expected)
            << c.section << "/" << c.key;
    }
}

TEST_F(IniTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(platform::readProfileString("/nonexistent/x.ini", "A", "B", "dflt"), "dflt");
    EXPECT_EQ(platform::readProfileInt("/nonexistent/x.ini", "A", "B", 3), 3);
    EXPECT_TRUE(platform::readProfileSection("/nonexistent/x.ini", "A").empty());
}

TEST_F(IniTest, IntegersTakeTheLeadingNumber) {
    write("[S]\nA=42\nB=12abc\nC=abc\nD=-7\n");
    EXPECT_EQ(platform::readProfileInt(m_path, "S", "A", 0), 42);
    EXPECT_EQ(platform::readProfileInt(m_path, "S", "B", 0), 12);
    // A key with no leading digits gives 0, not the default, because the key exists.
    EXPECT_EQ(platform::readProfileInt(m_path, "S", "C", 5), 0);
    EXPECT_EQ(platform::readProfileInt(m_path, "S", "D", 0), -7);
    // Only a missing key falls back to the default.
    EXPECT_EQ(platform::readProfileInt(m_path, "S", "E", 9), 9);
}

TEST_F(IniTest, SectionKeepsFileOrder) {
    write("[FullName]\nb.exe=Bee\na.exe=Ay\n[Other]\nc=d\n");
    // The lowercase name still finds [FullName], and b.exe stays ahead of a.exe: file order, not
    // sorted.
    auto lines = platform::readProfileSection(m_path, "fullname");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, "b.exe");
    EXPECT_EQ(lines[1].second, "Ay");
}

TEST_F(IniTest, WriteKeepsTheRestOfTheFile) {
    write("; keep me\n[RemoteMode]\nNEWIP=1.2.3.4\nOther=x\n[Tooltip]\nOnline=Ready\n");
    // An empty value keeps the key as NEWIP= instead of removing it, and the key keeps the case it
    // had in the file.
    ASSERT_TRUE(platform::writeProfileString(m_path, "remotemode", "newip", ""));
    // A new key in an existing section goes at the end of that section.
    ASSERT_TRUE(platform::writeProfileString(m_path, "Tooltip", "Busy", "Working"));
    // A missing section is appended at the end of the file.
    ASSERT_TRUE(platform::writeProfileString(m_path, "New", "Key", "v"));
    EXPECT_EQ(content(),
              "; keep me\n[RemoteMode]\nNEWIP=\nOther=x\n[Tooltip]\nOnline=Ready\nBusy=Working\n"
              "[New]\nKey=v\n");
    // The empty value reads back as empty, not as the default.
    EXPECT_EQ(platform::readProfileString(m_path, "RemoteMode", "NEWIP", "d"), "");
    ASSERT_TRUE(platform::deleteProfileKey(m_path, "RemoteMode", "Other"));
    EXPECT_EQ(platform::readProfileString(m_path, "RemoteMode", "Other", "gone"), "gone");
}

TEST_F(IniTest, WriteCreatesAMissingFileAndFailsInAMissingFolder) {
    std::remove(m_path.c_str());
    ASSERT_TRUE(platform::writeProfileString(m_path, "S", "K", "V"));
    EXPECT_EQ(platform::readProfileString(m_path, "S", "K", ""), "V");
    // A missing folder is not created, so the write fails.
    EXPECT_FALSE(platform::writeProfileString("/nonexistent/dir/x.ini", "S", "K", "V"));
}

}  // namespace
