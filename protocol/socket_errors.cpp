/*
 * Sorts errno values from sends and from connects into those that end a session connection and
 * those that do not; any value not listed, EAGAIN or EINTR for example, returns false.
 */
#include "socket_errors.h"

#include <cerrno>

namespace pellux {

bool isFatalSendError(int error) {
    switch (error) {
        case EACCES:
        case EFAULT:
        case EINVAL:
        // A send that fails because the socket is still connecting counts as a broken connection.
        case EINPROGRESS:
        case ENOTSOCK:
        case EMSGSIZE:
        case EOPNOTSUPP:
        case ENETDOWN:
        case ENETRESET:
        case ECONNABORTED:
        case ECONNRESET:
        case EPIPE:  // a reset seen by a send after the peer went away
        case ENOBUFS:
        case ENOTCONN:
        case ESHUTDOWN:
        case EBADF:  // the socket is no longer usable
            return true;
        default:
            return false;
    }
}

// Unlike the send list, this one holds refusal, timeout and unreachable results, and leaves out
// ECONNRESET and EPIPE.
bool isFatalConnectError(int error) {
    switch (error) {
        case EFAULT:
        case EINVAL:
        case EMFILE:
        case ENOTSOCK:
        case EDESTADDRREQ:
        case EAFNOSUPPORT:
        case EADDRINUSE:
        case EADDRNOTAVAIL:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENOBUFS:
        case EISCONN:
        case ENOTCONN:
        case ETIMEDOUT:
        case ECONNREFUSED:
            return true;
        default:
            return false;
    }
}

}  // namespace pellux
