/*
 * Tests the module text lookup against data files written into a temporary folder set as the
 * executable directory. The fixture creates that folder, points the lookup at it, and afterwards
 * restores PELLUX_BIN_DIR and deletes the folder.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/paths.h"

namespace {

// Points the executable directory at a temporary folder holding the data files.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellux-text-XXXXXX";
        // mkdtemp replaces the XXXXXX in the writable array with a unique name and creates the
        // folder.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        platform::setExecutableDirForTesting(m_dir);
    }
    void TearDown() override {
        platform::setExecutableDirForTesting(PELLUX_BIN_DIR);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    void write(const char* name, const std::string& content) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any lookup.
        std::ofstream(m_dir + "/" + name) << content;
    }
    std::string m_dir;
};

TEST_F(TextTest, LooksUpTheModulesOwnFile) {
    write("PXCST.dat", "[PopupMenu]\nopen=&Open window\nExit=\n[Tooltip]\nOnline=" +
                           std::string(300, 'o') + "\n");
    write("PXCCT.dat", "[Message]\nTitle=Other title\n");
    using pellux::TextModule;
    // The file's key "open" answers a lookup for "Open", so keys match in any case.
    EXPECT_EQ(pellux::text(TextModule::Tray, "PopupMenu", "Open", "Open..."), "&Open window");
    EXPECT_EQ(pellux::text(TextModule::Tray, "PopupMenu", "Exit", "Exit"), "Exit");  // empty
    EXPECT_EQ(pellux::text(TextModule::Tray, "PopupMenu", "About", "About..."), "About...");
    // A 300-character value comes back as 254 characters: the 255-byte buffer less its terminator.
    EXPECT_EQ(pellux::text(TextModule::Tray, "Tooltip", "Online", "Online"), std::string(254, 'o'));
    EXPECT_EQ(pellux::text(TextModule::MainCtrl, "Message", "Title", "Korvane Pellux"),
              "Other title");
    // The tray's file is not the main control's.
    EXPECT_EQ(pellux::text(TextModule::MainCtrl, "PopupMenu", "Open", "Open..."), "Open...");
    EXPECT_EQ(pellux::text(TextModule::UI, "MainView", "X", "built-in"), "built-in");  // no file
}

TEST_F(TextTest, RightToLeftIgnoresCase) {
    struct Case {
        const char* content;
        bool rtl;
    } cases[] = {
        {"[RTL]\nRTL=rtlui\n", true}, {"[rtl]\nrtl=RTLUI\n", true}, {"[RTL]\nRTL=RtlUi\n", true},
        {"[RTL]\nRTL=RTL\n", false},  {"[RTL]\nRTL=\n", false},     {"", false},
    };
    // Section and key names also match in any case, as "[rtl]" with "rtl=" shows; a value other
    // than RTLUI, an empty value or an empty file gives false.
    for (const auto& c : cases) {
        write("PXCST.dat", c.content);
        EXPECT_EQ(pellux::rightToLeft(pellux::TextModule::Tray, "RTL", "RTL"), c.rtl) << c.content;
    }
}

// Rewriting the file between calls changes the answer, so no value is cached.
TEST_F(TextTest, ReadsAnewAtEveryLookup) {
    write("PXCUI.dat", "[MainView]\nRTLUI=\n");
    EXPECT_FALSE(pellux::rightToLeft(pellux::TextModule::UI, "MainView", "RTLUI"));
    write("PXCUI.dat", "[MainView]\nRTLUI=RTLUI\n");
    EXPECT_TRUE(pellux::rightToLeft(pellux::TextModule::UI, "MainView", "RTLUI"));
}

}  // namespace
