#include "opener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace pellux::office {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

std::string findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : kDefaultPath;
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t colon = dirs.find(':', from);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(from, colon - from);
        from = colon + 1;
        if (dir.empty())
            continue;  // the current folder is never searched
        std::string candidate = dir + "/" + program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Closes every inherited descriptor but the standard ones and keep, so that the opened
// application holds none of the program's sockets or files.
void closeInherited(int keep) {
#ifdef SYS_close_range
    const bool below = keep == 3 || syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u) == 0;
    if (below && syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0)
        return;
#endif
    struct rlimit limit {};
    int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur)
                                                                               : 65536;
    for (int fd = 3; fd < last; ++fd) {
        if (fd != keep)
            close(fd);
    }
}

// Runs in the grandchild after fork: only async-signal-safe calls from here on.
[[noreturn]] void execOpener(const char* program, char* const argv[], int reportFd) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &defaultAction, nullptr);  // fails harmlessly for KILL and STOP
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (devNull != STDIN_FILENO)
            close(devNull);
    }
    closeInherited(reportFd);
    execve(program, argv, environ);
    int error = errno;
    ssize_t ignored = write(reportFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

bool openDetached(const std::string& file) {
    const std::string program = findOnPath(kOpener);
    if (program.empty() || file.empty())
        return false;
    // A name starting with a dash would be read as an option.
    const std::string argument = file[0] == '-' ? "./" + file : file;
    // Everything the children use is made before fork: they may not allocate.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};

    // The pipe closes on a successful exec and carries errno when the exec failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle process ends at once; the opener is adopted by init, not by us.
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild == 0)
            execOpener(argv[0], argv, report[1]);
        if (grandchild < 0) {
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
}

}  // namespace pellux::office
