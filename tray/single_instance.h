#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace pellux {

// One copy per user: the first start listens on a local socket, later starts hand it the
// Open command and end.
class SingleInstance {
public:
    using CommandHandler = std::function<void(uint32_t command)>;

    explicit SingleInstance(std::string name = defaultName());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when a running copy answered and took the command.
    bool notifyRunning(uint32_t command);
    // Starts answering later starts; only commands in `accepted` reach the handler.
    bool listen(uint32_t accepted, CommandHandler handler);

    // $XDG_RUNTIME_DIR/PXCSysTrayUI_TALIX, or a name carrying the user id when that folder
    // is not set.
    static std::string defaultName();
    const std::string& name() const { return m_name; }

private:
    void serve(QLocalSocket* socket);

    std::string m_name;
    std::unique_ptr<QLocalServer> m_server;
    uint32_t m_accepted = 0;
    CommandHandler m_handler;
};

}  // namespace pellux
