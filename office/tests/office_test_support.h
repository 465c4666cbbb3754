#pragma once

#include <string>
#include <vector>

namespace pellux::office::testing {

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct CommandResult {
    int exitCode = -1;
    std::string output;
};
// Runs a command line built from our own paths (quote them with shellQuote).
CommandResult run(const std::string& command);
std::string shellQuote(const std::string& text);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::vector<std::string> listFolder(const std::string& folder);

// A JPEG page made by ImageMagick and cjpeg: a picture that differs for every variant.
void makeJpeg(const std::string& path, int width, int height, int variant,
              const std::string& cjpegOptions = "");

// Calls MyOffice2 of the built library as the program does: loaded for the call, unloaded
// after it.
int callLibrary(int kind, const std::vector<std::string>& names, int count = -1);

// A stand-in for xdg-open first on PATH that hands its arguments to the test.
class RecordingOpener {
public:
    RecordingOpener();
    ~RecordingOpener();
    // The arguments of the next start, one per line; empty if none came within a minute.
    std::string nextStart();
    // PATH without the stand-in and without any real xdg-open.
    void hide();

private:
    TempDir m_dir;
    std::string m_fifo;
    std::string m_oldPath;
};

}  // namespace pellux::office::testing
