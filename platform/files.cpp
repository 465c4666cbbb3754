#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

FileResult lastError() {
    return {errno != 0 ? errno : EIO};
}

FileResult writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        content.remove_prefix(size_t(written));
    }
    return {};
}

// A new file gets what open(0666) would give it; mkstemp itself creates with 0600.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

FileResult replaceFile(const std::string& path, std::string_view content) {
    // The temporary file sits beside the target: rename only replaces within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                             : mode_t(0666 & ~currentUmask());
    FileResult result = writeAll(fd, content);
    if (result && ::fchmod(fd, mode) != 0)
        result = lastError();
    if (result && ::fsync(fd) != 0)
        result = lastError();
    if (::close(fd) != 0 && result)
        result = lastError();
    if (result && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = lastError();
    if (!result)
        ::unlink(temporary.c_str());
    return result;
}

}  // namespace platform
