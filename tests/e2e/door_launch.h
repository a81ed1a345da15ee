// Starting the real door program for the fault checks: on a sample BBS tree, COM2 wired to
// a server of the check's own, headless or with the sysop's console on a pseudo-terminal,
// and held at a gate until the check lets it (and others) go at one moment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace e2e {

struct DoorLaunch {
    std::string drive_c;   // host directory of C:
    std::string door_dir;  // host directory the door starts in
    std::string com2;      // QUORIX_COM2
    std::vector<std::string> params = {"2400", "45", "123", "0", "2"};
    std::string terminal;  // a pseudo-terminal's slave for the sysop's console; "" headless
    int gate = -1;         // a descriptor the door's process reads one byte from before it starts
    std::string output;    // where standard error (and a headless standard output) go
};

inline pid_t launch_door(const DoorLaunch& l) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (l.gate >= 0) {
        char c = 0;
        if (read(l.gate, &c, 1) < 0) _exit(122);
    }
    if (chdir(l.door_dir.c_str()) != 0) _exit(120);
    const int out =
        open(l.output.empty() ? "/dev/null" : l.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDERR_FILENO);
    if (l.terminal.empty()) {
        dup2(out, STDOUT_FILENO);
        setenv("QUORIX_CONSOLE", "headless", 1);
    } else {
        setsid();
        const int tty = open(l.terminal.c_str(), O_RDWR);
        ioctl(tty, TIOCSCTTY, 0);
        dup2(tty, STDIN_FILENO);
        dup2(tty, STDOUT_FILENO);
        setenv("QUORIX_CONSOLE", "tty", 1);
        setenv("TERM", "xterm", 1);
    }
    setenv("QUORIX_DRIVE_C", l.drive_c.c_str(), 1);
    setenv("QUORIX_COM2", l.com2.c_str(), 1);
    std::vector<std::string> argv = {QUORIX10_PROGRAM};
    argv.insert(argv.end(), l.params.begin(), l.params.end());
    testing_support::exec_program(argv);
}

inline long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1'000'000;
}

// Waits up to timeout_ms for the program to end; its exit code, or -1 after killing it (or
// 128 + the signal that ended it).
inline int wait_door(pid_t pid, int timeout_ms) {
    int status = 0;
    const long long until = monotonic_ms() + timeout_ms;
    while (monotonic_ms() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// A pseudo-terminal of 80x25 for the sysop's console: the master (non-blocking), and the
// slave's path in *slave.
inline int open_terminal(std::string* slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    *slave = ptsname(master);
    const winsize size{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    return master;
}

// Appends what the master holds now to *into.
inline void drain_terminal(int master, std::string* into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        into->append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace e2e
