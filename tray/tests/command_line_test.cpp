/*
 * Tests command-line parsing and the start-up actions that follow from it. ipPart and
 * parseCommandLine are checked on raw text and on argument vectors a shell would pass. A table of
 * whole starts then drives a TrayFixture frame: each case writes NEWIP into the data file, runs
 * actOnCommandLine, turns the event loop, and compares the fake main control's requests, the NEWIP
 * left behind and whether the frame closed. The last two tests follow an address stored by a
 * /REMOTE start into the next two plain starts, once through the program folder and once through
 * the user's configuration folder.
 */
#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "tray/command_line.h"
#include "tray_fixture.h"

namespace pellux::testing {
namespace {

using Call = FakeMainCtrlState::Call;

TEST(CommandLineTest, ProgramPathNeverCountsAsASwitch) {
    // The path holds "/remote" and "/hideui" as folder names, yet only the second argument sets a
    // flag.
    const char* argv[] = {"/opt/remote/hideui/pxcsysui", "/addscanner"};
    const CommandLine line = parseCommandLine(joinArguments(2, argv));
    EXPECT_FALSE(line.remote);
    EXPECT_FALSE(line.hideUi);
    EXPECT_TRUE(line.addScanner);
}

// By this table, the value starts one character after "IP", and that character may be '=', ':' or
// a space. A quoted value needs its closing quote. An unquoted value must not end in a quote. A
// space after the separator or any other character gives no address. An empty quoted value gives
// "", which is not the same as nullopt.
TEST(CommandLineTest, IpPartNeedsOneCharacterBeforeTheQuoteAndAClosingQuote) {
    struct Case {
        const char* text;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"/IP=\"10.0.0.7\"", "10.0.0.7"},
        {"/IP \"10.0.0.7\" /HIDEUI", "10.0.0.7"},
        {"/IP:\"\"", ""},
        {"/IP\"10.0.0.7\"", std::nullopt},
        {"/IP= \"10.0.0.7\"", std::nullopt},
        {"/IP=\"10.0.0.7", std::nullopt},
        {"/IP=", std::nullopt},
        {"/ADDSCANNER", std::nullopt},
        // The form a shell leaves of /IP="10.0.0.7".
        {"/IP=10.0.0.7", "10.0.0.7"},
        {"/IP:10.0.0.7 /HIDEUI", "10.0.0.7"},
        {"/IP 10.0.0.7", "10.0.0.7"},
        {"/IP=10.0.0.7\"", std::nullopt},
        {"/IPX10.0.0.7", std::nullopt},
        {"/IP= 10.0.0.7", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ipPart(c.text), c.address) << c.text;
}

// Real argument vectors, as a shell hands them over after removing its quotes.
TEST(CommandLineTest, ArgumentVectorsFromAShell) {
    // The bools and address are what parseCommandLine should report for each vector after
    // joinArguments puts it back into one line.
    struct Case {
        std::vector<const char*> argv;
        bool remote;
        bool addScanner;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        // pxcsysui /ADDSCANNER /IP="10.0.0.7"
        {{"pxcsysui", "/ADDSCANNER", "/IP=10.0.0.7"}, false, true, "10.0.0.7"},
        // pxcsysui /addscanner '/ip="10.0.0.7"'
        {{"pxcsysui", "/addscanner", "/ip=\"10.0.0.7\""}, false, true, "10.0.0.7"},
        // pxcsysui /ADDSCANNER /IP "10.0.0.7"
        {{"pxcsysui", "/ADDSCANNER", "/IP", "10.0.0.7"}, false, true, "10.0.0.7"},
        // pxcsysui /REMOTE /ADDSCANNER /IP=10.0.0.9
        {{"pxcsysui", "/REMOTE", "/ADDSCANNER", "/IP=10.0.0.9"}, true, true, "10.0.0.9"},
        // pxcsysui /ADDSCANNER /IP= 10.0.0.7
        {{"pxcsysui", "/ADDSCANNER", "/IP=", "10.0.0.7"}, false, true, std::nullopt},
        {{"pxcsysui", "/ADDSCANNER", "/IP="}, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(joinArguments(int(c.argv.size()), c.argv.data()));
        // The last argument labels the failing case, because the vectors share their first
        // entries.
        EXPECT_EQ(line.remote, c.remote) << c.argv.back();
        EXPECT_EQ(line.addScanner, c.addScanner) << c.argv.back();
        EXPECT_EQ(line.address, c.address) << c.argv.back();
    }
}

// One start of the program: the command line, what NEWIP holds before it, and what follows.
struct StartCase {
    // Used both as the printed parameter and as the test name suffix.
    const char* name;
    const char* commandLine;
    // The NEWIP value under [RemoteMode] in the data file before the frame acts.
    const char* newIpBefore;
    // Passed to createdFrame, so the frame is built with or without a system tray.
    bool trayAvailable;
    // Every main control request expected, in order, with the text that goes with request 5.
    std::vector<Call> requests;
    const char* newIpAfter;
    // Whether the frame closed itself after acting.
    bool ends;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineStartTest : public TrayFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CommandLineStartTest, ActsAsTheTableSays) {
    const StartCase& c = GetParam();
    // The data file is rewritten per case, so an empty newIpBefore still leaves an empty NEWIP
    // key.
    writeDataFile(std::string("[RemoteMode]\nNEWIP=") + c.newIpBefore + "\n");
    auto frame = createdFrame(c.trayAvailable);
    frame->actOnCommandLine(parseCommandLine(c.commandLine));
    // Posted menu commands run once the loop turns.
    platform::processEvents();

    // ASSERT stops the test before the loop can index past the shorter vector, and prints every id
    // that was seen.
    ASSERT_EQ(m_main->calls.size(), c.requests.size()) << ::testing::PrintToString(m_main->ids());
    for (size_t i = 0; i < c.requests.size(); ++i) {
        EXPECT_EQ(m_main->calls[i].nID, c.requests[i].nID) << i;
        EXPECT_EQ(m_main->calls[i].address, c.requests[i].address) << i;
    }
    EXPECT_EQ(newIp(), c.newIpAfter);
    EXPECT_EQ(frame->closed(), c.ends);
}

// Read across the rows: without /HIDEUI, or without a tray, request 1 comes first. A usable
// address becomes request 5 with the address upper-cased, for example "scanner.lan" becomes
// "SCANNER.LAN". /ADDSCANNER without a usable address becomes request 4 with empty text. A waiting
// NEWIP is delivered as request 5 and cleared. /REMOTE with an address stores it, issues only
// request 7 and closes. /REMOTE without a usable address does nothing. An address containing line
// breaks is not stored, though the start still issues request 7 and closes.
const StartCase kStartCases[] = {
    {"Plain", "", "", true, {{1, ""}}, "", false},
    {"HideUi", "/hideui", "", true, {}, "", false},
    {"AddScannerLowerCase",
     "/addscanner /ip=\"10.0.0.7\"",
     "",
     true,
     {{1, ""}, {5, "10.0.0.7"}},
     "",
     false},
    {"AddScannerHidden",
     "/HIDEUI /ADDSCANNER /IP=\"10.0.0.7\"",
     "",
     true,
     {{5, "10.0.0.7"}},
     "",
     false},
    {"AddressIsUpperCased",
     "/AddScanner /Ip=\"scanner.lan\"",
     "",
     true,
     {{1, ""}, {5, "SCANNER.LAN"}},
     "",
     false},
    {"QuoteRightAfterIp", "/ADDSCANNER /IP\"10.0.0.7\"", "", true, {{1, ""}, {4, ""}}, "", false},
    {"QuoteTwoAfterIp", "/ADDSCANNER /IP= \"10.0.0.7\"", "", true, {{1, ""}, {4, ""}}, "", false},
    {"NoClosingQuote", "/ADDSCANNER /IP=\"10.0.0.7", "", true, {{1, ""}, {4, ""}}, "", false},
    {"AddScannerLeavesNewIp",
     "/ADDSCANNER",
     "10.0.0.9",
     true,
     {{1, ""}, {4, ""}},
     "10.0.0.9",
     false},
    {"RemoteStoresAndEnds",
     "/remote /addscanner /ip:\"10.0.0.9\"",
     "",
     true,
     {{7, ""}},
     "10.0.0.9",
     true},
    {"PlainDeliversWaiting", "", "10.0.0.9", true, {{1, ""}, {5, "10.0.0.9"}}, "", false},
    {"HiddenDeliversWaiting", "/HIDEUI", "10.0.0.9", true, {{5, "10.0.0.9"}}, "", false},
    {"RemoteOtherwiseDoesNothing", "/REMOTE /HIDEUI", "10.0.0.9", true, {}, "10.0.0.9", false},
    {"RemoteUnquotedIp", "/REMOTE /ADDSCANNER /IP=10.0.0.9", "", true, {{7, ""}}, "10.0.0.9", true},
    {"AddScannerUnquotedIp",
     "/ADDSCANNER /IP=10.0.0.7",
     "",
     true,
     {{1, ""}, {5, "10.0.0.7"}},
     "",
     false},
    {"RemoteWithBadIp", "/REMOTE /ADDSCANNER /IP\"10.0.0.7\"", "", true, {}, "", false},
    {"NoTrayShowsWindow", "/HIDEUI", "", false, {{1, ""}}, "", false},
    {"NoTrayShowsWindowOnce", "", "", false, {{1, ""}}, "", false},
    {"NoTrayRemoteStillEnds",
     "/REMOTE /ADDSCANNER /IP=\"10.0.0.9\"",
     "",
     false,
     {{7, ""}},
     "10.0.0.9",
     true},
    {"LineBreakNotStored",
     "/REMOTE /ADDSCANNER /IP=\"10.0.0.9\n[RTL]\nRTL=RTLUI\"",
     "",
     true,
     {{7, ""}},
     "",
     true},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Starts, CommandLineStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayFixture, NextPlainStartTakesTheRemoteAddressOnce) {
    writeDataFile("[RemoteMode]\nNEWIP=\n");
    {
        // The scope destroys the remote frame before the plain starts are created.
        auto remote = createdFrame();
        remote->actOnCommandLine(parseCommandLine("/REMOTE /ADDSCANNER /IP=\"10.0.0.9\""));
        platform::processEvents();
        ASSERT_TRUE(remote->closed());
    }
    ASSERT_EQ(newIp(), "10.0.0.9");
    // createdFrame forgets earlier requests, so ids() holds only this start's requests. The first
    // plain start takes the stored address as request 5, and the second finds NEWIP empty.
    for (int start = 0; start < 2; ++start) {
        auto plain = createdFrame();
        plain->actOnCommandLine(parseCommandLine(""));
        platform::processEvents();
        const std::vector<int32_t> expected =
            start == 0 ? std::vector<int32_t>{1, 5} : std::vector<int32_t>{1};
        EXPECT_EQ(m_main->ids(), expected) << start;
        EXPECT_EQ(newIp(), "");
    }
}

// An installed copy's folder cannot be written: /REMOTE keeps the address in the user's
// configuration folder instead, and the next plain start takes it from there once.
TEST_F(TrayFixture, RemoteAddressGoesToTheUserConfigWhenTheProgramFolderIsReadOnly) {
    writeDataFile("[RemoteMode]\nNEWIP=\n");
    // Kept so the test can later show that the program folder's data file was not touched.
    const std::string data = readFile(dataFile());
    // A file where the folder should be: nothing can be created in it, not even as root.
    platform::setExecutableDirForTesting(dataFile());
    {
        auto remote = createdFrame();
        remote->actOnCommandLine(parseCommandLine("/REMOTE /ADDSCANNER /IP=\"10.0.0.9\""));
        platform::processEvents();
        ASSERT_TRUE(remote->closed());
    }
    // The expected hand-off file inside the temporary XDG_CONFIG_HOME.
    const std::string handOff = m_dir.path().toStdString() + "/config/Ulvar KV Pellux/PXCST.dat";
    EXPECT_EQ(userHandOffPath(), handOff);
    EXPECT_EQ(platform::readProfileString(handOff, "RemoteMode", "NEWIP", ""), "10.0.0.9");
    EXPECT_EQ(readFile(dataFile()), data);

    // Points back at the real bin folder, so the next starts read their data file normally and
    // still find the hand-off.
    platform::setExecutableDirForTesting(binDir());
    for (int start = 0; start < 2; ++start) {
        auto plain = createdFrame();
        plain->actOnCommandLine(parseCommandLine(""));
        platform::processEvents();
        const std::vector<int32_t> expected =
            start == 0 ? std::vector<int32_t>{1, 5} : std::vector<int32_t>{1};
        EXPECT_EQ(m_main->ids(), expected) << start;
        if (start == 0) {
            EXPECT_EQ(m_main->calls[1].address, "10.0.0.9");
        }
        // The default "<absent>" tells a removed key apart from the NEWIP="" that should remain
        // after the address is taken.
        EXPECT_EQ(platform::readProfileString(handOff, "RemoteMode", "NEWIP", "<absent>"), "");
    }
}

}  // namespace
}  // namespace pellux::testing
