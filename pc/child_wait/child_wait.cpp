#include "pc/child_wait/child_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/scheduler/scheduler.h"
#include "pc/signals/signals.h"

namespace pc {

namespace {

// A descriptor that polls readable when the process ends (Linux 5.3 on), or -1.
int open_pidfd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

int wait_for_child(int pid, ChildWatch& watch) {
    const int pidfd = open_pidfd(pid);
    // Without a process descriptor the child's end is looked for every 10 ms.
    const Micros look_again_us = pidfd >= 0 ? 1'000'000 : 10'000;
    int status = -1;
    bool passed_on = false;
    Micros kill_at = kNever;  // host time
    std::vector<WaitFd> wanted;
    std::vector<pollfd> fds;
    signals::set_child_program(pid);
    for (;;) {
        watch.service(now_us());
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            status = st;
            break;
        }
        if (r < 0 && errno != EINTR) break;  // not our child (any more): no status to give
        if (signals::pending() && !passed_on) {
            kill(pid, SIGTERM);
            passed_on = true;
            kill_at = clock::host_time_us() + Micros{kChildTermGraceMs} * 1000;
        }
        if (kill_at != kNever && clock::host_time_us() >= kill_at) {
            kill(pid, SIGKILL);
            kill_at = kNever;
        }

        wanted.clear();
        watch.wait_fds(&wanted);
        fds.clear();
        if (signals::wake_fd() >= 0) fds.push_back({signals::wake_fd(), POLLIN, 0});
        if (pidfd >= 0) fds.push_back({pidfd, POLLIN, 0});
        for (const WaitFd& w : wanted) fds.push_back({w.fd, w.events, 0});
        const Micros now = now_us();
        const Micros due = watch.next_due();
        Micros timeout = look_again_us;
        if (due != kNever)
            timeout =
                std::min(timeout, virtual_clock() ? Micros{1000} : std::max<Micros>(0, due - now));
        if (kill_at != kNever)
            timeout = std::min(timeout, std::max<Micros>(0, kill_at - clock::host_time_us()));
        const timespec ts{static_cast<time_t>(timeout / 1'000'000),
                          static_cast<long>(timeout % 1'000'000) * 1000};
        const int ready = ppoll(fds.data(), fds.size(), &ts, nullptr);
        if (ready > 0 && signals::wake_fd() >= 0 && fds[0].revents != 0) signals::drain_wake_fd();
        // The child has been quiet for a millisecond: virtual time runs on to the watch's
        // next deadline (a scripted peer's next keystroke).
        if (ready == 0 && due != kNever) clock::run_virtual_time_to(due);
    }
    signals::set_child_program(0);
    if (pidfd >= 0) close(pidfd);
    watch.child_ended();
    scheduler::wake_after_park();
    signals::act_on_pending();
    return status;
}

}  // namespace pc
