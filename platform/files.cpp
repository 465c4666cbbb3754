#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "io.h"

namespace platform {

namespace {

// A new file gets what open(0666) would give it; mkstemp itself creates with 0600.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes a rename in the file's folder durable. The file is already whole and in place, so a
// folder that cannot be synced costs durability only, not the result.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

SysStatus replaceFile(const std::string& path, std::string_view content) {
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777
                                                             : mode_t(0666 & ~currentUmask());
    return replaceFile(path, content, mode);
}

SysStatus replaceFile(const std::string& path, std::string_view content, mode_t mode) {
    // The temporary file sits beside the target: rename only replaces within one file system.
    // mkstemp creates it for the owner alone.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();
    SysStatus result{writeAll(fd, content).error};
    if (result && ::fchmod(fd, mode) != 0)
        result = lastError();
    if (result && ::fsync(fd) != 0)
        result = lastError();
    if (::close(fd) != 0 && result)
        result = lastError();
    if (result && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = lastError();
    if (!result) {
        ::unlink(temporary.c_str());
        return result;
    }
    syncFolderOf(path);
    return result;
}

}  // namespace platform
