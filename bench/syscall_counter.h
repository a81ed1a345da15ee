// Counts the machine's system calls on the line's descriptors, in process: this header
// defines ppoll, send and write for the whole program (the definitions here come before the C
// library's), counts each call and passes it on to the kernel. Include it in one benchmark
// source only.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace bench {

struct SyscallCounts {
    std::atomic<std::uint64_t> polls{0};
    std::atomic<std::uint64_t> sleeping_polls{0};  // polls that waited 1 ms or more
    std::atomic<std::uint64_t> sends{0};           // send() and write() on the counted fd
    int counted_fd = -1;                           // write() is counted on this fd only
    std::vector<double> wake_times_s;  // when each sleeping poll returned (monotonic seconds)
    bool record_wakes = false;
};
inline SyscallCounts g_syscalls;

inline double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace bench

extern "C" int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    timespec t{};
    if (timeout != nullptr) t = *timeout;
    const double before = bench::monotonic_s();
    const long r = syscall(SYS_ppoll, fds, n, timeout != nullptr ? &t : nullptr, mask, _NSIG / 8);
    const double after = bench::monotonic_s();
    ++bench::g_syscalls.polls;
    if (after - before >= 0.001) {
        ++bench::g_syscalls.sleeping_polls;
        if (bench::g_syscalls.record_wakes) bench::g_syscalls.wake_times_s.push_back(after);
    }
    return static_cast<int>(r);
}

extern "C" ssize_t send(int fd, const void* buf, size_t len, int flags) {
    ++bench::g_syscalls.sends;
    return syscall(SYS_sendto, fd, buf, len, flags, nullptr, 0);
}

extern "C" ssize_t write(int fd, const void* buf, size_t len) {
    if (fd == bench::g_syscalls.counted_fd) ++bench::g_syscalls.sends;
    return syscall(SYS_write, fd, buf, len);
}
