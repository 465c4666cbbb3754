/*
 * Tests that testing::callLibrary, given a kind (1 to 3) and a list of JPEG page paths, packs the
 * pages into one OpenDocument text, spreadsheet or presentation. The package is written beside the
 * pages, named by their name without the "_number.jpg" ending, and its path is handed to the
 * opener. Each test makes pages in a temporary folder through makePages and calls the library. It
 * then reads the path the recording opener was started with and inspects the package through
 * check_odf.py and unzip. Other tests cover bad input, an existing document, unusual names,
 * inherited descriptors, an unwritable folder and a missing opener.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "office_test_support.h"

namespace pellux::office {
namespace {

using testing::listFolder;
using testing::readFile;
using testing::run;
using testing::shellQuote;
using Names = std::vector<std::string>;

// The name the pages share before "_1.jpg"; a document made from them takes it with the kind's
// extension.
constexpr const char* kStamp = "Desk_20080704093015";

// One entry per thread of this process, so comparing the count before and after a call shows
// whether the call left a thread behind.
size_t threadCount() {
    return listFolder("/proc/self/task").size();
}

// What Python's zip and XML readers find in a document (tests/check_odf.py).
std::string checkOdf(const std::string& document) {
    // Both paths are quoted for the shell, since the names used in these tests hold spaces, quotes
    // and "$(...)".
    return run("python3 " + shellQuote(std::string(PELLUX_OFFICE_TESTS) + "/check_odf.py") + " " +
               shellQuote(document))
        .output;
}

class QtoleTest : public ::testing::Test {
protected:
    // Three pages of a JPEG job as the scan job names them.
    Names makePages(const std::string& stem = kStamp, int count = 3) {
        Names pages;
        // Page i is (120 + 40 * i) x 160 pixels: 160 x 160, 200 x 160 and 240 x 160 for the
        // default three, the sizes the shape test checks.
        for (int i = 1; i <= count; ++i) {
            pages.push_back(m_dir.file(stem + "_" + std::to_string(i) + ".jpg"));
            testing::makeJpeg(pages.back(), 120 + 40 * i, 160, i);
        }
        return pages;
    }

    // Folder holding the pages and the documents made from them.
    testing::TempDir m_dir;
    testing::RecordingOpener m_opener;
};

TEST_F(QtoleTest, EachKindIsOneDocumentBesideThePagesAndIsOpened) {
    const Names pages = makePages();
    struct Case {
        int kind;
        const char* extension;
        const char* mime;
    } cases[] = {
        {1, ".odt", "application/vnd.oasis.opendocument.text"},
        {2, ".ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {3, ".odp", "application/vnd.oasis.opendocument.presentation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const size_t threads = threadCount();
        // A successful call returns 1; the failure tests expect anything else.
        ASSERT_EQ(testing::callLibrary(c.kind, pages), 1);
        // The call is back while the opener still waits for us to read: nothing waited for it,
        // and it is no child of ours.
        EXPECT_EQ(threadCount(), threads);
        // With no child at all, a non-blocking wait for any child fails with ECHILD, so the call
        // left neither a running nor an unreaped child.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);

        const std::string document = m_dir.file(std::string(kStamp) + c.extension);
        // The opener reports each start as the document's path followed by a newline.
        EXPECT_EQ(m_opener.nextStart(), document + "\n");
        const std::string report = checkOdf(document);
        EXPECT_NE(report.find("\nok\n"), std::string::npos) << report;
        // The report up to the first "frame " line must list the members in this order: mimetype
        // first and stored uncompressed, as the OpenDocument package format requires, the XML
        // parts deflated and the pictures stored as they are.
        EXPECT_EQ(report.substr(0, report.find("frame ")),
                  std::string("entry mimetype stored\n"
                              "entry META-INF/manifest.xml deflated\n"
                              "entry content.xml deflated\n"
                              "entry styles.xml deflated\n"
                              "entry Pictures/1.jpg stored\n"
                              "entry Pictures/2.jpg stored\n"
                              "entry Pictures/3.jpg stored\n"
                              "mimetype ") +
                      c.mime + "\n");
        // Every picture is the scanner's file byte for byte.
        for (int i = 0; i < 3; ++i) {
            auto stored = run("unzip -p " + shellQuote(document) + " Pictures/" +
                              std::to_string(i + 1) + ".jpg");
            EXPECT_TRUE(stored.output == readFile(pages[size_t(i)])) << i;
            EXPECT_NE(
                report.find("title=" + std::string(kStamp) + "_" + std::to_string(i + 1) + ".jpg"),
                std::string::npos);
        }
        // Readable by everyone the umask allows, like the page files beside it.
        struct stat doc {
        }, page{};
        // Only the permission bits are compared, so the document must get exactly what the umask
        // gave the page files.
        stat(document.c_str(), &doc);
        stat(pages[0].c_str(), &page);
        EXPECT_EQ(doc.st_mode & 0777, page.st_mode & 0777);
    }
    // Each case adds one document with its own extension, so the folder ends with the three pages
    // and three documents.
    EXPECT_EQ(listFolder(m_dir.path()).size(), 6u);  // three pages, three documents
}

TEST_F(QtoleTest, ImagesKeepTheirShapeOnThePage) {
    const Names pages = makePages();
    ASSERT_EQ(testing::callLibrary(1, pages), 1);
    m_opener.nextStart();
    const std::string report = checkOdf(m_dir.file(std::string(kStamp) + ".odt"));
    // Pages of 160 x 160, 200 x 160 and 240 x 160 pixels fill the 180 mm wide text area.
    EXPECT_NE(report.find("Pictures/1.jpg 180.00mm 180.00mm"), std::string::npos) << report;
    // Each height is 180 x 160 / width: 180 x 160 / 200 = 144 mm and 180 x 160 / 240 = 120 mm.
    EXPECT_NE(report.find("Pictures/2.jpg 180.00mm 144.00mm"), std::string::npos) << report;
    EXPECT_NE(report.find("Pictures/3.jpg 180.00mm 120.00mm"), std::string::npos) << report;
}

TEST_F(QtoleTest, TheOfficeProgramInheritsNoDescriptorOfTheCaller) {
    // A descriptor without close-on-exec, like a socket of the program could be.
    constexpr int kProbeFd = 50;
    // Opened without O_CLOEXEC and moved to a fixed number, so it would stay open in any program
    // started by exec that does not close it.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_EQ(dup2(fd, kProbeFd), kProbeFd);
    close(fd);
    const Names pages = makePages();
    ASSERT_EQ(testing::callLibrary(1, pages), 1);
    EXPECT_EQ(m_opener.nextStart(), m_dir.file(std::string(kStamp) + ".odt") + "\n");
    // Closed here so later tests start without the probe descriptor.
    close(kProbeFd);
}

TEST_F(QtoleTest, AnExistingDocumentIsNeverReplaced) {
    const Names pages = makePages();
    const std::string older = m_dir.file(std::string(kStamp) + ".odt");
    // A file already holding the document's name must survive; the new document takes the name
    // with " (2)" added before the extension.
    testing::writeFile(older, "the user's own");
    ASSERT_EQ(testing::callLibrary(1, pages), 1);
    const std::string document = m_dir.file(std::string(kStamp) + " (2).odt");
    EXPECT_EQ(m_opener.nextStart(), document + "\n");
    EXPECT_EQ(readFile(older), "the user's own");
    EXPECT_NE(checkOdf(document).find("\nok\n"), std::string::npos);
}

TEST_F(QtoleTest, NamesSpecialToXmlZipOrTheShellStayText) {
    // A name with markup, quotes, a shell expansion, a path-like part and a byte that is not
    // UTF-8; the document takes its name, the package never does.
    const std::string stem = "a&b <\"c\"> 'd' $(touch pwned) ..\\x \xff";
    // Two pages only; the document still takes the stem with its odd bytes as its file name.
    const Names pages = makePages(stem, 2);
    ASSERT_EQ(testing::callLibrary(3, pages), 1);
    const std::string document = m_dir.file(stem + ".odp");
    EXPECT_EQ(m_opener.nextStart(), document + "\n");
    const std::string report = checkOdf(document);
    EXPECT_NE(report.find("\nok\n"), std::string::npos) << report;
    EXPECT_NE(report.find("entry Pictures/2.jpg stored"), std::string::npos);
    // In the package, the byte 0xFF that is not UTF-8 becomes U+FFFD (bytes EF BF BD), while the
    // markup, quotes and shell text stay literal.
    EXPECT_NE(report.find("title=a&b <\"c\"> 'd' $(touch pwned) ..\\x \xEF\xBF\xBD_1.jpg"),
              std::string::npos)
        << report;
    // A file named "pwned" in the current folder would show that the "$(touch pwned)" in the name
    // ran in a shell.
    EXPECT_EQ(access("pwned", F_OK), -1);
}

TEST_F(QtoleTest, BadCallsFailAndLeaveNoDocument) {
    const Names pages = makePages();
    const std::string notJpeg = m_dir.file("notes_1.jpg");
    testing::writeFile(notJpeg, "just text");
    const auto before = listFolder(m_dir.path());
    // 261 copies of one page: one more than the 260 that
    // TheLongestListTheProgramPassesIsOneDocument accepts.
    Names tooMany(261, pages[0]);
    struct Case {
        const char* what;
        int kind;
        Names names;
    } cases[] = {
        {"261 names", 1, tooMany},
        {"no names", 1, {}},
        {"kind 0", 0, pages},
        {"kind 4", 4, pages},
        {"a page gone", 2, {pages[0], m_dir.file("gone_2.jpg"), pages[2]}},
        {"not a JPEG", 3, {pages[0], notJpeg}},
        {"empty name", 1, {pages[0], ""}},
        {"folder gone", 1, {m_dir.file("nowhere/x_1.jpg")}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(testing::callLibrary(c.kind, c.names), 1) << c.what;
        // An unchanged listing shows that a failed call left neither a document nor a temporary
        // file.
        EXPECT_EQ(listFolder(m_dir.path()), before) << c.what;
    }
}

TEST_F(QtoleTest, TheLongestListTheProgramPassesIsOneDocument) {
    const Names pages = makePages("Long", 1);
    // The same page 260 times is accepted; the pictures are numbered 1.jpg to 260.jpg.
    ASSERT_EQ(testing::callLibrary(2, Names(260, pages[0])), 1);
    const std::string document = m_dir.file("Long.ods");
    EXPECT_EQ(m_opener.nextStart(), document + "\n");
    const std::string report = checkOdf(document);
    EXPECT_NE(report.find("\nok\n"), std::string::npos) << report.substr(report.size() - 200);
    EXPECT_NE(report.find("frame Pictures/260.jpg"), std::string::npos);
}

TEST_F(QtoleTest, AnUnwritableFolderFailsWithoutAnyFile) {
    const Names pages = makePages();
    const auto before = listFolder(m_dir.path());
    // Removes write permission from the folder, so no document or temporary file can be created in
    // it.
    chmod(m_dir.path().c_str(), 0555);
    // Root writes anywhere: the call runs in a child with an ordinary user's rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Under root the child drops to user and group 65534; exit code 100 marks a failed drop,
        // which differs from any library result the test expects.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        // The library's result becomes the exit status; 0 is expected, a failure.
        _exit(testing::callLibrary(1, pages));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Write permission comes back before the listing is compared, and so the temporary folder can
    // be removed.
    chmod(m_dir.path().c_str(), 0755);
    EXPECT_EQ(listFolder(m_dir.path()), before);
}

TEST_F(QtoleTest, WithoutAnOpenerTheDocumentIsKeptAndTheCallFails) {
    const Names pages = makePages();
    const std::string path = getenv("PATH");
    m_opener.hide();
    EXPECT_EQ(testing::callLibrary(2, pages), 0);
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(checkOdf(m_dir.file(std::string(kStamp) + ".ods")).find("\nok\n"), std::string::npos);
}

}  // namespace
}  // namespace pellux::office
