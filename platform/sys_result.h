#pragma once

#include <cerrno>

namespace platform {

// The outcome of a system call that yields nothing: success, or the errno value of the call
// that failed.
struct SysStatus {
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// The outcome of a system call that yields a value (a descriptor, a byte count): the value,
// or the errno value of the call that failed.
template <typename T>
struct SysResult {
    T value{};
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// errno after a failed call. Never 0, so a failure can never read as success.
inline int lastErrno() {
    return errno != 0 ? errno : EIO;
}

inline SysStatus lastError() {
    return {lastErrno()};
}

}  // namespace platform
