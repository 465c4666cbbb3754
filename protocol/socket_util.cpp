#include "socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pellux {

sockaddr_in socketAddress(uint32_t address, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(address == 0 ? INADDR_BROADCAST : address);
    return sin;
}

int bindTo(int fd, const std::string& localText, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!localText.empty() && inet_pton(AF_INET, localText.c_str(), &sin.sin_addr) != 1)
        return EINVAL;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0)
        return errno;
    return 0;
}

bool waitWritable(int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    int n = poll(&p, 1, ms);
    return n > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

int setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    return 0;
}

void shutdownAndClose(int& fd) {
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

}  // namespace pellux
