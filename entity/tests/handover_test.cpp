/*
 * Tests Handover, which passes scanned pages and documents on to the destination a user chose.
 * RecordingLauncher is installed with platform::setLauncher and records each start as one line,
 * program followed by each argument in brackets, so the tests see both what would run and how its
 * arguments are split. Message boxes are answered OK and their texts collected. The Office path
 * loads the library at FAKE_QTOLE_PATH, which appends each call to a log file that officeLog reads
 * back.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entity/handover.h"
#include "platform/launcher.h"
#include "platform/message_box.h"

namespace pellux {
namespace {

// Records what would be started instead of starting it.
class RecordingLauncher : public platform::Launcher {
public:
    // Brackets around each argument show where it begins and ends, so blanks or quotes inside a
    // path cannot look like extra arguments. Every start reports success.
    bool start(const std::string& program, const std::vector<std::string>& args) override {
        std::string line = program;
        for (const auto& a : args)
            line += " [" + a + "]";
        launches.push_back(line);
        return true;
    }
    std::vector<std::string> launches;
};

class HandoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture's own launcher and answerer are installed here and cleared in TearDown.
        // m_launcher dies with the fixture, so it must not stay installed after it.
        platform::setLauncher(&m_launcher);
        platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            m_boxes.push_back(r.text);
            return platform::IDOK;
        });
        // The process id keeps parallel test processes apart. The old log is removed first because
        // the library appends to it.
        m_log = ::testing::TempDir() + "qtole-" + std::to_string(getpid()) + ".log";
        std::remove(m_log.c_str());
        setenv("PELLUX_FAKE_QTOLE_LOG", m_log.c_str(), 1);
        // With the result variable unset, the library returns 1. Only OfficeFailuresAreShown sets
        // it, to get a failure.
        unsetenv("PELLUX_FAKE_QTOLE_RESULT");
        Handover::setOfficeLibraryForTesting(FAKE_QTOLE_PATH);
    }
    void TearDown() override {
        platform::setLauncher(nullptr);
        platform::setMessageBoxAnswerer(nullptr);
        // An empty path undoes the test library, so later tests do not load it.
        Handover::setOfficeLibraryForTesting("");
    }
    std::string officeLog() {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Builds a target with its first field true and the given name, path and open flag.
    static HandoverTarget app(const char* name, const char* path, bool open = false) {
        return HandoverTarget{true, name, path, open};
    }

    RecordingLauncher m_launcher;
    std::vector<std::string> m_boxes;
    std::string m_log;
};

using Lines = std::vector<std::string>;

TEST_F(HandoverTest, JpegPagesByDestination) {
    std::vector<std::string> files;
    struct Case {
        HandoverTarget target;
        Lines launches;
        size_t listed;
    } cases[] = {
        {HandoverTarget{false, "", "", true}, {"xdg-open [/s/a_1.jpg]"}, 0},
        {HandoverTarget{false, "", "", false}, {}, 0},
        {app("GIMP", "/usr/bin/gimp"), {"/usr/bin/gimp [/s/a_1.jpg]"}, 0},  // flag cleared
        {app("Quintel Office", "/opt/q/qo"), {"/opt/q/qo [cmd=5/s/a_1.jpg]"}, 0},
        {app("My Documents", "FOLDER", true), {"xdg-open [/s/a_1.jpg]"}, 0},
        {app("My Documents", "FOLDER", false), {}, 0},
        {app("microsoft office word", "/x/word"), {}, 1},
        {app("LibreOffice Writer", "/usr/bin/libreoffice"), {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.destinationName);
        // Both lists are reset so that each case is judged on its own call.
        m_launcher.launches.clear();
        files.clear();
        Handover::jpegPageWritten(c.target, "/s/a_1.jpg", files);
        EXPECT_EQ(m_launcher.launches, c.launches);
        EXPECT_EQ(files.size(), c.listed);
    }
}

// The default file prefix is the device name, which usually has blanks; quotes in it must not
// regroup the arguments either.
TEST_F(HandoverTest, PathsWithBlanksAndQuotesStayOneArgument) {
    // Blanks and quotes together: each case must still produce exactly one bracketed argument
    // holding the whole path.
    const std::string page = "/s/Front desk \"A\" 2_1.jpg";
    struct Case {
        HandoverTarget target;
        std::string launch;
    } cases[] = {
        {app("Quintel Office", "/opt/q/qo"), "/opt/q/qo [cmd=5" + page + "]"},
        {app("Viewer", "/usr/bin/viewer"), "/usr/bin/viewer [" + page + "]"},
        {app("My Documents", "FOLDER", true), "xdg-open [" + page + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.destinationName);
        m_launcher.launches.clear();
        std::vector<std::string> files;
        Handover::jpegPageWritten(c.target, page, files);
        EXPECT_EQ(m_launcher.launches, Lines{c.launch});
    }
    m_launcher.launches.clear();
    // acrobatFinished hands the PDF path to the target's own program, again as a single argument.
    Handover::acrobatFinished(app("Adobe Acrobat", "/opt/acro", true), "/s/Front desk \"A\".pdf");
    EXPECT_EQ(m_launcher.launches, Lines{"/opt/acro [/s/Front desk \"A\".pdf]"});
}

TEST_F(HandoverTest, ApplicationGetsEveryPageAndNoShellSeesTheName) {
    std::vector<std::string> files;
    auto target = app("Viewer", "/usr/bin/viewer");
    Handover::jpegPageWritten(target, "/s/x_1.jpg", files);
    // The second page name carries shell syntax. It must reach the program unchanged as one
    // argument, and each page is a separate launch.
    Handover::jpegPageWritten(target, "/s/$(touch pwned) x_2.jpg", files);
    EXPECT_EQ(m_launcher.launches, (Lines{"/usr/bin/viewer [/s/x_1.jpg]",
                                          "/usr/bin/viewer [/s/$(touch pwned) x_2.jpg]"}));
}

// documentFinished launches nothing while open is false. When open is true it uses xdg-open rather
// than the target's program.
TEST_F(HandoverTest, DocumentsGoToTheAssociatedApplicationOnlyWhenAsked) {
    Handover::documentFinished(app("Viewer", "/usr/bin/viewer", false), "/s/a.tif");
    EXPECT_TRUE(m_launcher.launches.empty());
    Handover::documentFinished(app("Viewer", "/usr/bin/viewer", true), "/s/a.tif");
    EXPECT_EQ(m_launcher.launches, Lines{"xdg-open [/s/a.tif]"});
    m_launcher.launches.clear();
    Handover::acrobatFinished(app("Adobe Acrobat", "/opt/acro", true), "/s/with space.pdf");
    EXPECT_EQ(m_launcher.launches, Lines{"/opt/acro [/s/with space.pdf]"});
}

// Pages for an Office target are only gathered in files. officeHandover then makes a single
// library call: kind 1 for Word, a count of 3, a=0, b=2 and the names in page order. Afterwards
// the list is empty and no box was shown.
TEST_F(HandoverTest, OfficeGetsAllPagesInOneCall) {
    std::vector<std::string> files;
    auto target = app("Microsoft Office Word", "/x/word");
    for (const char* f : {"/s/o_1.jpg", "/s/o_2.jpg", "/s/o_3.jpg"})
        Handover::jpegPageWritten(target, f, files);
    EXPECT_TRUE(m_launcher.launches.empty());
    Handover::officeHandover(target, files);
    EXPECT_EQ(officeLog(), "kind=1 count=3 a=0 b=2\n/s/o_1.jpg\n/s/o_2.jpg\n/s/o_3.jpg\n");
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(m_boxes.empty());

    // The log is removed so that the PowerPoint call, kind 3, is the only entry compared.
    std::remove(m_log.c_str());
    files = {"/s/p.jpg"};
    Handover::officeHandover(app("Microsoft Office PowerPoint", "/x/pp"), files);
    EXPECT_EQ(officeLog(), "kind=3 count=1 a=0 b=2\n/s/p.jpg\n");
}

TEST(OfficeKind, MicrosoftAndLibreOfficeNamesReachTheSameKinds) {
    struct Case {
        const char* name;
        OfficeKind kind;
    } cases[] = {
        {"Microsoft Office Word", OfficeKind::Word},
        {"MICROSOFT OFFICE EXCEL", OfficeKind::Excel},
        {"Microsoft Office PowerPoint", OfficeKind::PowerPoint},
        {"LibreOffice Writer", OfficeKind::Word},
        {"libreoffice calc", OfficeKind::Excel},
        {"LibreOffice Impress", OfficeKind::PowerPoint},
        {"LibreOffice", OfficeKind::None},
        {"LibreOffice Draw", OfficeKind::None},
    };
    // Case does not matter for the Microsoft names, and LibreOffice Writer, Calc and Impress map
    // to Word, Excel and PowerPoint. A bare LibreOffice and LibreOffice Draw give None.
    for (const auto& c : cases)
        EXPECT_EQ(officeKind(c.name), c.kind) << c.name;
}

TEST_F(HandoverTest, OfficeFailuresAreShown) {
    std::vector<std::string> files = {"/s/a.jpg"};
    // When the library returns 0, a message box is shown and the list is still emptied.
    setenv("PELLUX_FAKE_QTOLE_RESULT", "0", 1);
    Handover::officeHandover(app("Microsoft Office Excel", "/x/xl"), files);
    EXPECT_EQ(m_boxes, Lines{"Cannot open with an associated application."});
    EXPECT_TRUE(files.empty());

    m_boxes.clear();
    files = {"/s/a.jpg"};
    // When the library cannot be loaded, a different text is shown and the list is kept.
    Handover::setOfficeLibraryForTesting("/nonexistent/libqtole.so");
    Handover::officeHandover(app("Microsoft Office Excel", "/x/xl"), files);
    EXPECT_EQ(m_boxes, Lines{"Cannot find dll"});
    EXPECT_EQ(files.size(), 1u);  // the pages stay on disk and in the list
}

// 300 pages are offered and only 260 are passed on. The 24 characters compared are exactly the
// log's header line, up to b=2.
TEST_F(HandoverTest, OfficeListIsCutAt260) {
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i)
        files.push_back("/s/p_" + std::to_string(i + 1) + ".jpg");
    Handover::officeHandover(app("Microsoft Office Word", "/x/word"), files);
    EXPECT_EQ(officeLog().substr(0, 24), "kind=1 count=260 a=0 b=2");
}

}  // namespace
}  // namespace pellux
