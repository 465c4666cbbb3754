#pragma once

// Which socket errors end a session connection. The lists are the Winsock ones the scanners'
// makers documented, mapped to their errno equivalents.

namespace pellux {

// A send that fails with one of these reports the connection as broken; any other failure
// (EAGAIN in particular) leaves the rest of the message pending.
bool isFatalSendError(int error);
// A connect that completes with one of these reports the connection as broken.
bool isFatalConnectError(int error);

}  // namespace pellux
