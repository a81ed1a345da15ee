#include "pc/signals/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "pc/exit/exit.h"
#include "pc/exit/result_file.h"

namespace pc {

namespace {

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_signal_count = 0;
int g_signal_pipe[2] = {-1, -1};
int g_ending_signal = 0;  // the signal whose exit road is running

void (*g_emergency_restore)() = nullptr;

void on_signal(int signo) {
    g_signal = signo;
    g_signal_count = g_signal_count + 1;
    // A second signal while the first is still being acted on: the exit road is stuck
    // somewhere, so leave at once with the terminal restored.
    if (g_signal_count >= 2) {
        if (g_emergency_restore != nullptr) g_emergency_restore();
        write_result_file(255);
        _exit(255);
    }
    if (g_signal_pipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t r = write(g_signal_pipe[1], &c, 1);
    }
}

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
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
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
    install_handlers();
}

bool pending() { return g_signal != 0; }

void act_on_pending() {
    if (g_signal != 0 && !terminating()) {
        g_ending_signal = g_signal;
        g_signal = 0;
        terminate(255);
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
