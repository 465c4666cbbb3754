#include "office_test_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pellux::office::testing {

TempDir::TempDir() {
    std::string pattern = "/tmp/pellux-office-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    chmod(m_path.c_str(), 0755);  // a test that drops root's rights still reaches its pages
}

TempDir::~TempDir() {
    run("chmod -R u+w " + shellQuote(m_path) + " && rm -rf " + shellQuote(m_path));
}

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void makeJpeg(const std::string& path, int width, int height, int variant,
              const std::string& cjpegOptions) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "!";
    // Rotating and tinting the built-in picture gives pages that tell apart at a glance.
    const std::string command = "convert logo: -rotate " + std::to_string(variant * 90) +
                                " -modulate 100,100," + std::to_string(100 + variant * 60) +
                                " -resize " + size + " ppm:- | cjpeg -quality 90 " + cjpegOptions +
                                " > " + shellQuote(path);
    CommandResult r = run(command);
    if (r.exitCode != 0)
        throw std::runtime_error("cannot make " + path + ": " + r.output);
}

int callLibrary(int kind, const std::vector<std::string>& names, int count) {
    void* library = dlopen(QTOLE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(dlerror());
    using MyOffice2 = int (*)(int, const char**, int, int, int);
    auto call = reinterpret_cast<MyOffice2>(dlsym(library, "MyOffice2"));
    if (!call)
        throw std::runtime_error("no MyOffice2");
    std::vector<const char*> pointers;
    for (const auto& n : names)
        pointers.push_back(n.c_str());
    int result = call(kind, pointers.data(), count < 0 ? int(names.size()) : count, 0, 2);
    dlclose(library);
    return result;
}

RecordingOpener::RecordingOpener() {
    m_fifo = m_dir.file("starts");
    if (mkfifo(m_fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    const std::string script = m_dir.file("xdg-open");
    // It also tells whether it inherited descriptor 50 (see kProbeFd in the tests).
    writeFile(script,
              "#!/bin/sh\n{ printf '%s\\n' \"$@\"; [ -e /proc/$$/fd/50 ] && echo fd-50; } > " +
                  shellQuote(m_fifo) + "\n");
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    m_oldPath = path ? path : "";
    setenv("PATH", (m_dir.path() + ":/usr/bin:/bin").c_str(), 1);
}

RecordingOpener::~RecordingOpener() {
    setenv("PATH", m_oldPath.c_str(), 1);
}

void RecordingOpener::hide() {
    // A folder with only the tools the tests themselves need, none of them an opener.
    setenv("PATH", m_dir.path().c_str(), 1);
    unlink(m_dir.file("xdg-open").c_str());
}

std::string RecordingOpener::nextStart() {
    std::string text;
    constexpr int kGiveUpMs = 60000;  // a guard against a hang, not a timing check
    // A stand-in blocks in opening the FIFO until this end is open; opened before any writer,
    // it reports no end of file until one came and went.
    int fd = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return text;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kGiveUpMs) <= 0)
            break;
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (n == 0 || errno != EAGAIN)
            break;  // the stand-in closed its end
    }
    close(fd);
    return text;
}

}  // namespace pellux::office::testing
