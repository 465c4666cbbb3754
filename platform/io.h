#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// How far a write got: every byte, or the bytes that went out before the call that failed
// and that call's errno value.
struct WriteResult {
    size_t written = 0;
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// Writes every byte to a file or pipe, going on after a signal or a short write. A call that
// moves nothing is reported as a full disk (ENOSPC), so the loop always ends.
WriteResult writeAll(int fd, const void* data, size_t size);
inline WriteResult writeAll(int fd, std::string_view text) {
    return writeAll(fd, text.data(), text.size());
}

// The same for a connected socket. A peer that has gone away yields EPIPE instead of the
// signal that would end the process; a non-blocking socket that is full stops the loop with
// EAGAIN and the count that went out, for the caller to send the rest later.
WriteResult sendAll(int fd, const void* data, size_t size);

}  // namespace platform
