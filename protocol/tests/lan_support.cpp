/*
 * Test helpers that start child processes with posix_spawnp, optionally wiring pipes to their
 * stdin and stdout, and drive a scanner simulator running inside the network namespace named after
 * the LAN and scanner number. SimProcess writes command lines to the simulator's stdin and
 * collects its stdout into complete lines. waitFor runs the event loop until an unread line starts
 * with a prefix, advancing a cursor over those lines, while lines() returns every line collected
 * so far whatever the cursor.
 */
#include "lan_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "common/records.h"
#include "platform/event_loop.h"

extern char** environ;

namespace pellux::test {

namespace {

// Pipes are made with O_CLOEXEC so the parent's ends don't leak into the child, while dup2 gives
// the child plain copies on descriptors 0 and 1; the parent then closes the child's ends so that
// end of file can be seen.
pid_t spawn(const std::vector<std::string>& argv, int* in, int* out) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (in && pipe2(toChild, O_CLOEXEC) != 0)
        return -1;
    if (out && pipe2(fromChild, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in)
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (in) {
        close(toChild[0]);
        *in = toChild[1];
    }
    if (out) {
        close(fromChild[1]);
        *out = fromChild[0];
        // Nonblocking, so that readAvailable's read loop ends once the pipe is drained instead of
        // blocking.
        fcntl(*out, F_SETFL, fcntl(*out, F_GETFL) | O_NONBLOCK);
    }
    return pid;
}

}  // namespace

std::string lanName() {
    const char* lan = std::getenv("PELLUX_LAN");
    return lan ? lan : "";
}

uint32_t scannerAddress(int i) {
    // Host part is 100 plus i on the fixed base, so scanner 1 gets base + 101.
    return 0xC0000200u + 100u + uint32_t(i);
}

std::string scannerAddressText(int i) {
    return addressToText(scannerAddress(i));
}

int runCommand(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, nullptr, nullptr);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, or one that never started, reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SimProcess::SimProcess(int scanner, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"ip", "netns", "exec",
                                     lanName() + "-s" + std::to_string(scanner),
                                     std::string(PELLUX_BIN_DIR) + "/scanner-sim"};
    argv.insert(argv.end(), options.begin(), options.end());
    m_pid = spawn(argv, &m_in, &m_out);
    // Ready only when the child started and printed a line starting with "ready" within ten
    // seconds.
    m_ready = m_pid > 0 && !waitFor("ready", 10000).empty();
}

SimProcess::~SimProcess() {
    if (m_in >= 0) {
        command("quit");
        close(m_in);
    }
    if (m_pid > 0) {
        // Give it a moment to end on its own, then make sure.
        int status = 0;
        // Polls up to 200 times at 5 ms, about one second, before killing and reaping the child.
        for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(5000);
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    if (m_out >= 0)
        close(m_out);
}

void SimProcess::command(const std::string& line) {
    std::string l = line + "\n";
    size_t at = 0;
    while (at < l.size()) {
        ssize_t n = write(m_in, l.data() + at, l.size() - at);
        if (n <= 0)
            return;
        at += size_t(n);
    }
}

void SimProcess::readAvailable() {
    char buffer[4096];
    ssize_t n;
    // Text after the last newline stays in m_partial until a later read completes the line.
    while ((n = read(m_out, buffer, sizeof buffer)) > 0) {
        m_partial.append(buffer, size_t(n));
        size_t eol;
        while ((eol = m_partial.find('\n')) != std::string::npos) {
            m_lines.push_back(m_partial.substr(0, eol));
            m_partial.erase(0, eol + 1);
        }
    }
}

std::string SimProcess::waitFor(const std::string& prefix, int timeoutMs) {
    std::string found;
    platform::runUntil(
        [&] {
            readAvailable();
            // Lines looked at are consumed even when they don't match, so a later waitFor only
            // sees newer lines.
            while (m_taken < m_lines.size()) {
                const std::string& l = m_lines[m_taken++];
                if (l.rfind(prefix, 0) == 0) {
                    found = l;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

const std::vector<std::string>& SimProcess::lines() {
    readAvailable();
    return m_lines;
}

std::string SimProcess::field(const std::string& line, const std::string& key) {
    // The leading space keeps a key from matching inside another key; e.g. "response scandata id=3
    // status=0" with key "status" skips past "status=" and reads up to the next space, giving "0".
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 2;
    size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace pellux::test
