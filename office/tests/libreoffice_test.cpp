// LibreOffice itself opens what the library writes: each kind is converted to PDF headless and
// the PDF holds one page per scanned page, the first showing the first scan.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "office_test_support.h"

namespace pellux::office {
namespace {

using testing::run;
using testing::shellQuote;

std::string findSoffice() {
    for (const char* path : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return {};
}

// Root-mean-square difference of two pictures scaled to one small size, 0 (same) to 1.
double pictureDifference(const std::string& a, const std::string& b, const std::string& work) {
    const std::string sa = work + "/a.png", sb = work + "/b.png";
    run("convert " + shellQuote(a) + " -resize 60x80! " + sa);
    run("convert " + shellQuote(b) + " -resize 60x80! " + sb);
    const std::string out = run("compare -metric RMSE " + sa + " " + sb + " null:").output;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(\(([0-9.e-]+)\))")))
        return 1;
    return std::stod(m[1]);
}

TEST(LibreOffice, OpensEveryKindWithOnePagePerScan) {
    const std::string soffice = findSoffice();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    testing::TempDir dir;
    testing::RecordingOpener opener;
    std::vector<std::string> pages;
    for (int i = 1; i <= 3; ++i) {
        pages.push_back(dir.file("Desk_20080704093015_" + std::to_string(i) + ".jpg"));
        testing::makeJpeg(pages.back(), 300, 400, i);
    }
    // One start of LibreOffice converts all three; it names each PDF after its document, so
    // the documents get names of their own first.
    const char* kinds[] = {"text.odt", "sheet.ods", "slides.odp"};
    std::string documents;
    for (int kind = 1; kind <= 3; ++kind) {
        ASSERT_EQ(testing::callLibrary(kind, pages), 1) << kind;
        opener.nextStart();
        const std::string name = kinds[kind - 1];
        const std::string renamed = dir.file(name);
        ASSERT_EQ(rename(dir.file("Desk_20080704093015" + name.substr(name.find('.'))).c_str(),
                         renamed.c_str()),
                  0);
        documents += " " + shellQuote(renamed);
    }
    const std::string out = dir.file("pdf");
    const auto converted =
        run(shellQuote(soffice) + " -env:UserInstallation=file://" + dir.file("profile") +
            " --headless --convert-to pdf --outdir " + shellQuote(out) + documents);
    ASSERT_EQ(converted.exitCode, 0) << converted.output;

    for (const std::string name : kinds) {
        SCOPED_TRACE(name);
        const std::string stem = name.substr(0, name.find('.'));
        const std::string pdf = out + "/" + stem + ".pdf";
        const auto info = run("pdfinfo " + shellQuote(pdf));
        EXPECT_NE(info.output.find("\nPages:           3\n"), std::string::npos) << info.output;

        const std::string images = dir.file("img-" + stem);
        run("pdfimages -f 1 -l 1 -png " + shellQuote(pdf) + " " + shellQuote(images));
        const std::string first = images + "-000.png";
        ASSERT_EQ(access(first.c_str(), R_OK), 0) << "no image on the first page";
        EXPECT_LT(pictureDifference(first, pages[0], dir.path()), 0.05);
        EXPECT_GT(pictureDifference(first, pages[1], dir.path()), 0.1);  // the test can tell
    }
}

}  // namespace
}  // namespace pellux::office
