#include "pc/signals/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "pc/exit/exit.h"
#include "pc/exit/result_file.h"

namespace pc {

namespace {

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_signal_count = 0;
int g_signal_pipe[2] = {-1, -1};
int g_ending_signal = 0;            // the signal whose exit road is running
timespec g_first_signal{};          // when the first of them came (the monotonic clock)
volatile sig_atomic_t g_child = 0;  // the program DOS Exec waits for, 0 when none

void (*g_emergency_restore)() = nullptr;

long ms_since(const timespec& then) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1'000'000L;
}

void on_signal(int signo) {
    g_signal = signo;
    g_signal_count = g_signal_count + 1;
    if (g_signal_count == 1) clock_gettime(CLOCK_MONOTONIC, &g_first_signal);
    // A signal that comes well after the first while that one is still being acted on:
    // the way out is stuck somewhere (or the sysop insists), so leave at once with the
    // terminal restored, and a program the door waits for goes too. Signals that come
    // together (a BBS that hangs up the caller's terminal sends SIGHUP while its script
    // sends SIGTERM) are one request, and the exit road runs to its end.
    if (g_signal_count >= 2 && ms_since(g_first_signal) >= signals::kSameRequestMs) {
        if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGKILL);
        if (g_emergency_restore != nullptr) g_emergency_restore();
        write_result_file(kStoppedExitCode);
        _exit(kStoppedExitCode);
    }
    if (g_signal_pipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t r = write(g_signal_pipe[1], &c, 1);
    }
}

// A write past the file-size limit (RLIMIT_FSIZE, a BBS's `ulimit -f`): nothing to do. The
// signal only has to be caught so that it no longer kills the process; the write itself then
// fails with EFBIG, which the DOS files report as a full disk. Caught, not ignored: a caught
// signal is reset to its default in a program the door starts (DOS Exec), an ignored one
// would stay ignored there.
void on_file_size_limit(int) {}

// A crash: put the terminal back, then die of the same signal.
void on_crash(int signo) {
    if (g_emergency_restore != nullptr) g_emergency_restore();
    write_result_file(128 + signo);
    signal(signo, SIG_DFL);
    raise(signo);
}

void install_handlers() {
    if (g_signal_pipe[0] < 0 && pipe(g_signal_pipe) == 0) {
        for (int fd : g_signal_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);  // one handler at a time: the count and the first time stay whole
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    struct sigaction limit {};
    limit.sa_handler = on_file_size_limit;
    sigemptyset(&limit.sa_mask);
    sigaction(SIGXFSZ, &limit, nullptr);
    struct sigaction crash {};
    crash.sa_handler = on_crash;
    sigemptyset(&crash.sa_mask);
    sigaction(SIGABRT, &crash, nullptr);
#ifndef QUORIX_SANITIZED  // the sanitizers report these themselves
    sigaction(SIGSEGV, &crash, nullptr);
    sigaction(SIGBUS, &crash, nullptr);
    sigaction(SIGFPE, &crash, nullptr);
    sigaction(SIGILL, &crash, nullptr);
#endif
}

}  // namespace

void set_emergency_restore(void (*restore)()) { g_emergency_restore = restore; }

std::string ending_signal() {
    switch (g_ending_signal) {
        case 0: return {};
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        default: return "signal " + std::to_string(g_ending_signal);
    }
}

namespace signals {

void power_up() {
    g_ending_signal = 0;
    g_signal_count = 0;
    g_child = 0;
    install_handlers();
}

void set_child_program(int pid) { g_child = pid; }

bool pending() { return g_signal != 0; }

void act_on_pending() {
    if (g_signal != 0 && !terminating()) {
        g_ending_signal = g_signal;
        g_signal = 0;
        terminate(kStoppedExitCode);
    }
}

int wake_fd() { return g_signal_pipe[0]; }

void drain_wake_fd() {
    char buf[16];
    while (g_signal_pipe[0] >= 0 && read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace signals

}  // namespace pc
