#include "socket_util.h"

#include <arpa/inet.h>

namespace pellux {

sockaddr_in socketAddress(uint32_t address, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(address == 0 ? INADDR_BROADCAST : address);
    return sin;
}

}  // namespace pellux
