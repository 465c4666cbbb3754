#include "folders.h"

#include <fcntl.h>
#include <unistd.h>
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

}  // namespace platform
