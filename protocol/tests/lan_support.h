#pragma once

// Helpers for tests that talk to simulated scanners inside the test LAN (tools/lan run).

#include <sys/types.h>

#include <string>
#include <vector>

namespace pellux::test {

// The LAN this process runs in, or empty outside one (tests then skip themselves).
std::string lanName();
// Address of scanner i (1-based) in the test LAN.
uint32_t scannerAddress(int i);
std::string scannerAddressText(int i);
constexpr uint32_t kPcAddress = 0xC000020A;  // 192.0.2.10

// A scanner-sim process in scanner namespace i, driven through its standard input and read
// through its standard output.
class SimProcess {
public:
    SimProcess(int scanner, const std::vector<std::string>& options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return m_ready; }
    void command(const std::string& line);
    // Runs the event loop until a report line starting with prefix arrives (after those
    // already taken); returns it, or empty after timeoutMs.
    std::string waitFor(const std::string& prefix, int timeoutMs = 5000);
    // Every line reported so far.
    const std::vector<std::string>& lines();
    // The value of "key=value" in a report line.
    static std::string field(const std::string& line, const std::string& key);

private:
    void readAvailable();

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ready = false;
    std::string m_partial;
    std::vector<std::string> m_lines;
    size_t m_taken = 0;
};

// Runs a shell-free command (argv) in this process's namespace; returns its exit status.
int runCommand(const std::vector<std::string>& argv);

}  // namespace pellux::test
