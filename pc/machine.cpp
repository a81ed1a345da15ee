#include "pc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "pc/exit.h"
#include "pc/memory.h"

namespace pc {

namespace hw {
void dispatch_interrupts();
}

namespace {

Settings g_settings;
bool g_booted = false;
std::vector<Device*> g_devices;

std::uint64_t g_events = 0;
std::uint64_t g_events_seen = 0;  // event count when the program last returned from a wait

// Real clock: monotonic origin; the schedule point carries a sleep's overshoot into the
// next delay.
timespec g_origin{};
Micros g_schedule = 0;
constexpr Micros kScheduleSlack = 5000;

// Virtual clock: machine time and the wall time (seconds since 1970, read as UTC) at 0.
Micros g_virtual_now = 0;
std::int64_t g_virtual_epoch_us = 0;

Micros g_last_fd_poll = -1'000'000;
bool g_in_service = false;

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_signal_count = 0;
int g_signal_pipe[2] = {-1, -1};
int g_ending_signal = 0;  // the signal whose exit road is running

Micros monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ts.tv_sec - g_origin.tv_sec) * 1'000'000 + (ts.tv_nsec - g_origin.tv_nsec) / 1000;
}

std::int64_t to_epoch_us(const DateTime& d) {
    tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    return static_cast<std::int64_t>(timegm(&t)) * 1'000'000 + d.hundredths * 10'000;
}

DateTime from_tm(const tm& t, int hundredths) {
    DateTime d;
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minute = t.tm_min;
    d.second = t.tm_sec;
    d.hundredths = hundredths;
    d.day_of_week = t.tm_wday;
    return d;
}

// Machine time of the DOS clock's next whole second.
Micros next_second_boundary(Micros now) {
    if (g_settings.virtual_clock) {
        const std::int64_t wall = g_virtual_epoch_us + now;
        const std::int64_t into = ((wall % 1'000'000) + 1'000'000) % 1'000'000;
        return now + (1'000'000 - into);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return now + (1'000'000'000 - ts.tv_nsec) / 1000 + 1;
}

void check_signal() {
    if (g_signal != 0 && !terminating()) {
        g_ending_signal = g_signal;
        g_signal = 0;
        terminate(255);
    }
}

void service_due(Micros now) {
    for (std::size_t i = 0; i < g_devices.size(); ++i) {
        Device* d = g_devices[i];
        if (d->next_due() <= now) d->service(now, false);
    }
}

void drain_signal_pipe() {
    char buf[16];
    while (g_signal_pipe[0] >= 0 && read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

// Polls the devices' descriptors for at most timeout_us and services the ready ones.
void poll_devices(Micros timeout_us) {
    pollfd fds[16];
    Device* owners[16];
    nfds_t n = 0;
    if (g_signal_pipe[0] >= 0) {
        fds[n] = {g_signal_pipe[0], POLLIN, 0};
        owners[n++] = nullptr;
    }
    for (Device* d : g_devices) {
        const int fd = d->wait_fd();
        if (fd >= 0 && n < 16) {
            fds[n] = {fd, d->wait_events(), 0};
            owners[n++] = d;
        }
    }
    timespec ts{};
    if (timeout_us > 0) {
        ts.tv_sec = timeout_us / 1'000'000;
        ts.tv_nsec = (timeout_us % 1'000'000) * 1000;
    }
    const int ready = ppoll(fds, n, &ts, nullptr);
    g_last_fd_poll = now_us();
    if (ready <= 0) return;
    const Micros now = now_us();
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (owners[i] == nullptr) {
            drain_signal_pipe();
            continue;
        }
        // The device list may change while servicing; make sure it is still attached.
        if (std::find(g_devices.begin(), g_devices.end(), owners[i]) != g_devices.end())
            owners[i]->service(now, true);
    }
}

// The machine's wait: services devices until `until`, or until a device event when
// stop_on_event is set. Interrupts are dispatched after each round of service.
void run_until(Micros until, bool stop_on_event) {
    const std::uint64_t start_events = g_events;
    for (;;) {
        check_signal();
        Micros now = now_us();
        g_in_service = true;
        service_due(now);
        g_in_service = false;
        hw::dispatch_interrupts();
        if (stop_on_event && g_events != start_events) return;
        now = now_us();
        if (now >= until) return;
        Micros next = until;
        for (Device* d : g_devices) next = std::min(next, d->next_due());
        g_in_service = true;
        if (g_settings.virtual_clock) {
            poll_devices(0);
            if (next > g_virtual_now) g_virtual_now = next;
        } else {
            poll_devices(std::max<Micros>(0, next - now));
        }
        g_in_service = false;
        hw::dispatch_interrupts();
        if (stop_on_event && g_events != start_events) return;
    }
}

void (*g_emergency_restore)() = nullptr;

// The result file's names, ready for a signal handler: no allocation at the end.
char g_result_path[4096];
char g_result_temp[4096 + 16];

void prepare_result_file(const std::string& path) {
    g_result_path[0] = g_result_temp[0] = '\0';
    if (path.empty() || path.size() >= sizeof g_result_path) return;
    std::snprintf(g_result_path, sizeof g_result_path, "%s", path.c_str());
    std::snprintf(g_result_temp, sizeof g_result_temp, "%s.new", path.c_str());
}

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

void install_signals() {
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

[[noreturn]] void setting_error(const std::string& text) {
    std::fprintf(stderr, "quorix: %s\n", text.c_str());
    write_result_file(255);
    std::exit(255);
}

}  // namespace

short Device::wait_events() const { return POLLIN; }

void set_emergency_restore(void (*restore)()) { g_emergency_restore = restore; }

void write_result_file(int exit_code) {
    if (g_result_path[0] == '\0') return;
    // "SET QUORIX=" and the code in decimal, CR LF, built without the library.
    char line[32] = "SET QUORIX=";
    std::size_t n = 11;
    char digits[4];
    int d = 0;
    int code = exit_code & 0xFF;
    do {
        digits[d++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code > 0);
    while (d > 0) line[n++] = digits[--d];
    line[n++] = '\r';
    line[n++] = '\n';
    const int fd = ::open(g_result_temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool whole = ::write(fd, line, n) == static_cast<ssize_t>(n);
    ::close(fd);
    if (whole)
        ::rename(g_result_temp, g_result_path);
    else
        ::unlink(g_result_temp);
}

namespace {

bool g_hold_messages = false;
std::vector<std::string> g_held_messages;

// Whether standard error is the terminal that standard output shows the screen on.
bool stderr_is_the_screen() {
    struct stat out {
    }, err{};
    return isatty(STDERR_FILENO) && isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

}  // namespace

void console_message(std::string_view text) {
    if (g_hold_messages) {
        g_held_messages.emplace_back(text);
        return;
    }
    std::string line(text);
    line += '\n';
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::vector<std::string> take_console_messages() { return std::exchange(g_held_messages, {}); }
bool console_messages_held() { return g_hold_messages; }

void set_console_messages_held(bool held) {
    g_hold_messages = held;
    if (held) return;
    for (const std::string& m : take_console_messages()) console_message(m);
}

std::string ending_signal() {
    switch (g_ending_signal) {
        case 0: return {};
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        default: return "signal " + std::to_string(g_ending_signal);
    }
}

Settings settings_from_environment() {
    Settings s;
    // The result file first, so that an end for a setting below is written there too.
    if (const char* v = std::getenv("QUORIX_RESULT"); v != nullptr && *v != '\0') {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(v, ec);
        if (ec || !std::filesystem::is_directory(p.parent_path(), ec))
            setting_error(std::string("QUORIX_RESULT=") + v + ": its directory does not exist");
        s.result_file = p.string();
        prepare_result_file(s.result_file);
    }
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const std::string name = std::string("QUORIX_DRIVE_") + letter;
        if (const char* v = std::getenv(name.c_str()); v != nullptr && *v != '\0') {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec))
                setting_error(name + "=" + v + ": not a directory");
            s.drives[letter] = std::filesystem::absolute(v, ec).lexically_normal().string();
        }
    }
    for (int i = 0; i < 4; ++i) {
        const std::string name = "QUORIX_COM" + std::to_string(i + 1);
        if (const char* v = std::getenv(name.c_str()); v != nullptr && *v != '\0') {
            const std::string value = v;
            if (value.rfind("tty:", 0) != 0 && value.rfind("rfc2217:", 0) != 0)
                setting_error(name + "=" + value + ": expected tty:DEVICE or rfc2217:HOST:PORT");
            s.com[i] = value;
        }
    }
    s.console = isatty(STDOUT_FILENO) ? ConsoleKind::tty : ConsoleKind::headless;
    if (const char* v = std::getenv("QUORIX_CONSOLE"); v != nullptr && *v != '\0') {
        const std::string value = v;
        if (value == "tty")
            s.console = ConsoleKind::tty;
        else if (value == "headless")
            s.console = ConsoleKind::headless;
        else
            setting_error("QUORIX_CONSOLE=" + value + ": expected tty or headless");
    }
    if (const char* v = std::getenv("QUORIX_SCREEN_DUMP"); v != nullptr) s.screen_dump = v;
    if (const char* v = std::getenv("QUORIX_VIDEO"); v != nullptr && *v != '\0') {
        const std::string value = v;
        if (value == "color" || value == "colour")
            s.video = VideoKind::color;
        else if (value == "mono")
            s.video = VideoKind::mono;
        else
            setting_error("QUORIX_VIDEO=" + value + ": expected color or mono");
    }
    return s;
}

void boot(const Settings& settings) {
    g_settings = settings;
    clock_gettime(CLOCK_MONOTONIC, &g_origin);
    g_virtual_now = 0;
    g_virtual_epoch_us = to_epoch_us(settings.virtual_start);
    g_schedule = 0;
    g_events = g_events_seen = 0;
    g_ending_signal = 0;
    poke(kBiosDataSegment, kBdaVideoMode, settings.video == VideoKind::mono ? 7 : 3);
    poke(kBiosDataSegment, kBdaColumns, 80);
    poke(kBiosDataSegment, kBdaCursorStart, 6);
    poke(kBiosDataSegment, kBdaCursorEnd, 7);
    install_signals();
    prepare_result_file(settings.result_file);
    g_held_messages.clear();
    g_hold_messages = settings.console == ConsoleKind::tty && stderr_is_the_screen();
    dos::power_up(settings);
    hw::power_up(settings);
    video::power_up(settings);
    g_booted = true;
}

const Settings& settings() { return g_settings; }
bool booted() { return g_booted; }

void run_program(void (*program)()) {
    program();
    terminate(0);
}

Micros now_us() { return g_settings.virtual_clock ? g_virtual_now : monotonic_us(); }
bool virtual_clock() { return g_settings.virtual_clock; }

DateTime wall_time() {
    if (g_settings.virtual_clock) {
        const std::int64_t wall = g_virtual_epoch_us + g_virtual_now;
        const time_t secs = static_cast<time_t>(wall / 1'000'000);
        tm t{};
        gmtime_r(&secs, &t);
        return from_tm(t, static_cast<int>((wall % 1'000'000) / 10'000));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return from_tm(t, static_cast<int>(ts.tv_nsec / 10'000'000));
}

void set_wall_time(const DateTime& when) {
    if (!g_settings.virtual_clock) return;
    g_virtual_epoch_us = to_epoch_us(when) - g_virtual_now;
}

void delay_ms(unsigned ms) {
    const Micros now = now_us();
    Micros deadline;
    if (g_settings.virtual_clock) {
        deadline = now + static_cast<Micros>(ms) * 1000;
    } else {
        const Micros start =
            (g_schedule >= now - kScheduleSlack && g_schedule <= now) ? g_schedule : now;
        deadline = start + static_cast<Micros>(ms) * 1000;
    }
    g_schedule = deadline;
    run_until(deadline, false);
    g_events_seen = g_events;
}

void idle_ms(unsigned /*ms*/) { idle_seconds(1); }

void idle_seconds(unsigned seconds) {
    if (g_events != g_events_seen) {
        give_time();
        g_events_seen = g_events;
        g_schedule = now_us();
        return;
    }
    const Micros later = static_cast<Micros>(std::max(seconds, 1u) - 1) * 1'000'000;
    run_until(next_second_boundary(now_us()) + later, true);
    g_events_seen = g_events;
    g_schedule = now_us();
}

void give_time() {
    if (g_in_service || !g_booted) return;
    g_in_service = true;
    const Micros now = now_us();
    service_due(now);
    if (now - g_last_fd_poll >= 1000) poll_devices(0);
    g_in_service = false;
    hw::dispatch_interrupts();
}

void note_event() { ++g_events; }
std::uint64_t event_count() { return g_events; }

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
    Micros kill_at = kNever;  // real time
    std::vector<WaitFd> wanted;
    std::vector<pollfd> fds;
    for (;;) {
        watch.service(now_us());
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            status = st;
            break;
        }
        if (r < 0 && errno != EINTR) break;  // not our child (any more): no status to give
        if (g_signal != 0 && !passed_on) {
            kill(pid, SIGTERM);
            passed_on = true;
            kill_at = monotonic_us() + Micros{kChildTermGraceMs} * 1000;
        }
        if (kill_at != kNever && monotonic_us() >= kill_at) {
            kill(pid, SIGKILL);
            kill_at = kNever;
        }

        wanted.clear();
        watch.wait_fds(&wanted);
        fds.clear();
        if (g_signal_pipe[0] >= 0) fds.push_back({g_signal_pipe[0], POLLIN, 0});
        if (pidfd >= 0) fds.push_back({pidfd, POLLIN, 0});
        for (const WaitFd& w : wanted) fds.push_back({w.fd, w.events, 0});
        const Micros now = now_us();
        const Micros due = watch.next_due();
        Micros timeout = look_again_us;
        if (due != kNever)
            timeout = std::min(
                timeout, g_settings.virtual_clock ? Micros{1000} : std::max<Micros>(0, due - now));
        if (kill_at != kNever)
            timeout = std::min(timeout, std::max<Micros>(0, kill_at - monotonic_us()));
        const timespec ts{static_cast<time_t>(timeout / 1'000'000),
                          static_cast<long>(timeout % 1'000'000) * 1000};
        const int ready = ppoll(fds.data(), fds.size(), &ts, nullptr);
        if (ready > 0 && g_signal_pipe[0] >= 0 && fds[0].revents != 0) drain_signal_pipe();
        // The child has been quiet for a millisecond: virtual time runs on to the watch's
        // next deadline (a scripted peer's next keystroke).
        if (ready == 0 && g_settings.virtual_clock && due != kNever && due > g_virtual_now)
            g_virtual_now = due;
    }
    if (pidfd >= 0) close(pidfd);
    watch.child_ended();
    // Every device gets a service, so what moved on a line while the program was parked (a
    // modem-state notice the pump took) shows at once.
    g_in_service = true;
    const Micros now = now_us();
    for (std::size_t i = 0; i < g_devices.size(); ++i) g_devices[i]->service(now, false);
    g_in_service = false;
    hw::dispatch_interrupts();
    // The program's waits go on from here as from any other wait.
    g_events_seen = g_events;
    g_schedule = now_us();
    check_signal();
    return status;
}

void attach_device(Device* device) { g_devices.push_back(device); }

void detach_device(Device* device) {
    g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), device), g_devices.end());
}

void machine_shutdown() {
    while (!g_devices.empty()) {
        Device* d = g_devices.back();
        g_devices.pop_back();
        d->shutdown();
    }
}

}  // namespace pc
