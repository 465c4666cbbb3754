/*
 * Builds a peer socket address, turning address 0 into the limited broadcast.
 */
#include "socket_util.h"

#include "platform/sockets.h"

namespace pellux {

sockaddr_in socketAddress(uint32_t address, uint16_t port) {
    return platform::ipv4Address(address == 0 ? INADDR_BROADCAST : address, port);
}

}  // namespace pellux
