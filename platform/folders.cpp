/*
 * Checks that a folder is writable by creating and at once removing a uniquely named probe file,
 * and creates the missing folders of a path one level at a time.
 */
#include "folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace platform {

bool folderIsWritable(const std::string& folder) {
    if (folder.empty())
        return false;
    std::string name = folder;
    if (name.back() != '/')
        name += '/';
    name += ".ScanFolder-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty())
        return false;
    // The search starts at 1 so a leading slash never yields an empty part: "/a/b" tries mkdir on
    // "/a" and then on "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

}  // namespace platform
