/*
 * Both writeAll and sendAll go through untilDone, which calls the given write or send on the bytes
 * still left until all are out, retrying calls that a signal interrupted and stopping at the first
 * other failure.
 */
#include "io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sys_result.h"

namespace platform {

namespace {

template <typename Call>
WriteResult untilDone(const void* data, size_t size, Call call) {
    const auto* bytes = static_cast<const char*>(data);
    WriteResult result;
    while (result.written < size) {
        const ssize_t n = call(bytes + result.written, size - result.written);
        // An interrupted call moved nothing, so the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A call that returned 0 is reported as ENOSPC; without this, the loop could repeat a
            // call that never progresses.
            result.error = n == 0 ? ENOSPC : lastErrno();
            break;
        }
        result.written += size_t(n);
    }
    return result;
}

}  // namespace

WriteResult writeAll(int fd, const void* data, size_t size) {
    return untilDone(data, size, [fd](const char* from, size_t n) { return ::write(fd, from, n); });
}

WriteResult sendAll(int fd, const void* data, size_t size) {
    return untilDone(
        data, size, [fd](const char* from, size_t n) { return ::send(fd, from, n, MSG_NOSIGNAL); });
}

}  // namespace platform
