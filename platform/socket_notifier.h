#pragma once

#include <functional>
#include <memory>

namespace platform {

// Readiness notification for a socket descriptor, delivered by the event loop.
class SocketNotifier {
public:
    enum class Kind { Read, Write };
    SocketNotifier(int fd, Kind kind, std::function<void()> ready);
    ~SocketNotifier();
    SocketNotifier(const SocketNotifier&) = delete;
    SocketNotifier& operator=(const SocketNotifier&) = delete;

    void setEnabled(bool enabled);
    bool isEnabled() const;
    int fd() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace platform
