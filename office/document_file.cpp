#include "document_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace pellux::office {

namespace {

// Enough for every repeated scan of one stamp; beyond that something else is wrong.
constexpr int kMaxCandidates = 1000;
constexpr int kMaxTempAttempts = 100;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves from to to unless to exists. Filesystems without an atomic no-replace rename get a
// hard link, which fails on an existing name just the same.
int moveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

std::string documentBase(const std::string& firstPage) {
    const std::string folder = folderOf(firstPage);
    std::string name = fileOf(firstPage);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    // The page suffix "_N" the scan job gives every page file.
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    if (digits < name.size() && digits > 1 && name[digits - 1] == '_')
        name.erase(digits - 1);
    return folder + name;
}

std::string candidateName(const std::string& base, const std::string& extension, int n) {
    if (n <= 1)
        return base + extension;
    return base + " (" + std::to_string(n) + ")" + extension;
}

std::optional<std::string> createTempFile(const std::string& base, const std::string& extension) {
    const std::string prefix = folderOf(base) + "." + fileOf(base) + extension + ".part-";
    auto seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%d-%08x", int(getpid()), unsigned(seed >> 32));
        const std::string path = prefix + suffix;
        // Created with the usual permissions (the umask applies), never over another file.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> publish(const std::string& tempFile, const std::string& base,
                                   const std::string& extension) {
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const std::string name = candidateName(base, extension, n);
        int error = moveNoReplace(tempFile, name);
        if (error == 0)
            return name;
        if (error != EEXIST)
            break;
    }
    unlink(tempFile.c_str());
    return std::nullopt;
}

}  // namespace pellux::office
