// The door waiting at the phone entry's prompt for a minute: the CPU time it takes, how often
// it wakes, and the bytes it writes to the sysop's terminal meanwhile. The door's own input
// loop (input_ready, idle_pass, get_char) runs in a child process whose sysop's terminal is
// a pseudo-terminal with the renderer on it; COM2 is an rfc2217 line to a server of the
// benchmark's own, or a tty line on a pseudo-terminal. The caller presses a key 61 s after
// the prompt is out.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_report.h"
#include "bench/syscall_counter.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/status_lines.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "tests/e2e/serial_peer.h"

namespace {

constexpr const char* kPrompt = "Enter Your Phone Number ###-###-#### : ";
constexpr double kWaitS = 60;

struct Figures {
    double cpu_ms = 0;
    double wall_s = 0;
    long voluntary_switches = 0;
    long sleeping_polls = 0;
    int wakes = 0;
    double wake_at_s[32] = {};
};

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long voluntary_switches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

void prepare_door(const std::string& com_setting) {
    pc::Settings s;
    s.com[1] = com_setting;
    s.console = pc::ConsoleKind::tty;
    pc::boot(s);
    serial::InstallResult result{};
    serial::com_install(2, result);
    if (result != serial::InstallResult::installed) _exit(3);
    serial::com_set_baud(2400);
    serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    pc::crt::window(1, 3, 80, 23);
    session::run.config = records::ConfigRecord::defaults();
    session::run.baud_rate = 2400;
    session::run.time_left_minutes = 45;
    session::run.inactivity_limit = 300;
    session::run.door_start_time = session::run.last_activity = console::now_seconds();
    console::draw_status_lines();
}

// The child: the prompt, then the phone entry's wait for a key, measured from the moment the
// prompt has left the UART.
[[noreturn]] void door_waits(const std::string& com_setting, int result_fd) {
    prepare_door(com_setting);
    console::send_string(kPrompt);
    while (!serial::com_tx_empty()) pc::idle_ms(1);
    pc::delay_ms(10);  // the last character leaves the UART
    Figures f;
    bench::g_syscalls.record_wakes = true;
    const double cpu0 = thread_cpu_ms();
    const long switches0 = voluntary_switches();
    const long sleeping0 = static_cast<long>(bench::g_syscalls.sleeping_polls);
    const double t0 = bench::monotonic_s();
    while (!console::input_ready()) console::idle_pass();
    f.cpu_ms = thread_cpu_ms() - cpu0;
    f.wall_s = bench::monotonic_s() - t0;
    f.voluntary_switches = voluntary_switches() - switches0;
    f.sleeping_polls = static_cast<long>(bench::g_syscalls.sleeping_polls) - sleeping0;
    bench::g_syscalls.record_wakes = false;
    for (const double at : bench::g_syscalls.wake_times_s)
        if (f.wakes < 32) f.wake_at_s[f.wakes++] = at - t0;
    (void)console::get_char();
    [[maybe_unused]] ssize_t n = ::write(result_fd, &f, sizeof f);
    pc::machine_shutdown();
    _exit(0);
}

int open_pty(std::string* slave_path) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    *slave_path = ptsname(master);
    return master;
}

// Reads what is there; the count of bytes.
long drain(int fd) {
    long total = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += n;
    }
}

struct Result {
    Figures door;
    double terminal_bytes_per_s = -1;
};

// One minute at the prompt on a line of the kind named ("rfc2217" or "tty").
Result measure(bool rfc2217) {
    std::string terminal_path, line_path;
    const int terminal = open_pty(&terminal_path);
    const winsize size{25, 80, 0, 0};
    ioctl(terminal, TIOCSWINSZ, &size);
    e2e::SerialPeer peer;
    int line_master = -1;
    if (!rfc2217) {
        line_master = open_pty(&line_path);
        termios t{};
        tcgetattr(line_master, &t);
        cfmakeraw(&t);
        tcsetattr(line_master, TCSANOW, &t);
    }
    int results[2];
    if (pipe(results) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int slave = open(terminal_path.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        setenv("TERM", "xterm", 1);
        close(results[0]);
        door_waits(rfc2217 ? peer.setting() : "tty:" + line_path, results[1]);
    }
    close(results[1]);
    Result r;
    // Wait for the prompt at the caller's end.
    std::string seen;
    const double give_up = bench::monotonic_s() + 20;
    if (rfc2217 && !peer.accept_client(10'000)) return r;
    while (bench::monotonic_s() < give_up) {
        drain(terminal);
        if (rfc2217) {
            if (peer.wait_for(kPrompt, 100) != std::string::npos) break;
        } else {
            char buf[256];
            const ssize_t n = read(line_master, buf, sizeof buf);
            if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
            if (seen.find(kPrompt) != std::string::npos) break;
            usleep(10'000);
        }
    }
    const double prompt_at = bench::monotonic_s();
    // The terminal's bytes over a minute, from one second after the prompt.
    while (bench::monotonic_s() < prompt_at + 1) {
        drain(terminal);
        usleep(50'000);
    }
    long bytes = 0;
    while (bench::monotonic_s() < prompt_at + 1 + kWaitS) {
        pollfd p{terminal, POLLIN, 0};
        ::poll(&p, 1, 200);
        bytes += drain(terminal);
        if (rfc2217) peer.read_some(0);
        if (line_master >= 0) drain(line_master);
    }
    r.terminal_bytes_per_s = static_cast<double>(bytes) / kWaitS;
    if (rfc2217)
        peer.send("5");
    else [[maybe_unused]]
        ssize_t n = ::write(line_master, "5", 1);
    if (read(results[0], &r.door, sizeof r.door) != sizeof r.door) r.door = {};
    for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
        drain(terminal);
        usleep(20'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(results[0]);
    close(terminal);
    if (line_master >= 0) close(line_master);
    return r;
}

// The cost of one wake-up of the machine's wait with a modem-line read, as a tty line with
// modem lines does every 25 ms (a serial driver gives no event for them to poll).
double tty_modem_line_poll_percent() {
    std::string path;
    const int master = open_pty(&path);
    const int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    pc::Settings s;
    pc::boot(s);
    const int rounds = 400;  // 10 s
    const double cpu0 = thread_cpu_ms();
    const double t0 = bench::monotonic_s();
    for (int i = 0; i < rounds; ++i) {
        pc::delay_ms(25);
        int bits = 0;
        ioctl(slave, TIOCMGET, &bits);
    }
    const double cpu = thread_cpu_ms() - cpu0;
    const double wall = bench::monotonic_s() - t0;
    close(slave);
    close(master);
    return 100 * (cpu / 1e3) / wall;
}

void report(const char* line, const Result& r, bool with_limits) {
    const Figures& f = r.door;
    const double percent = f.wall_s > 0 ? 100 * (f.cpu_ms / 1e3) / f.wall_s : -1;
    const double wakes_per_10s = f.wall_s > 0 ? 10 * f.voluntary_switches / f.wall_s : -1;
    std::string what = std::string("idle at a prompt, ") + line + ": CPU of one core";
    if (with_limits)
        bench::figure(what.c_str(), percent, "%", bench::Bound::at_most, 0.005);
    else
        bench::note(what.c_str(), percent, "%");
    what = std::string("idle at a prompt, ") + line + ": wake-ups per 10 s (switches)";
    if (with_limits)
        bench::figure(what.c_str(), wakes_per_10s, "", bench::Bound::at_most, 1);
    else
        bench::note(what.c_str(), wakes_per_10s, "");
    what = std::string("idle at a prompt, ") + line + ": sysop terminal bytes/s";
    bench::figure(what.c_str(), r.terminal_bytes_per_s, "B/s", bench::Bound::at_most, 2);
    std::printf(
        "    %s: %.1f s waited, %.3f ms CPU, %ld voluntary switches, %ld sleeping polls; "
        "woke at:",
        line, f.wall_s, f.cpu_ms, f.voluntary_switches, f.sleeping_polls);
    for (int i = 0; i < f.wakes; ++i) std::printf(" %.2f", f.wake_at_s[i]);
    std::printf(" s\n");
}

}  // namespace

int main() {
    report("rfc2217", measure(true), true);
    report("tty (no modem lines)", measure(false), false);
    bench::note("tty with modem lines: 40 reads a second, CPU of one core",
                tty_modem_line_poll_percent(), "%");
    return bench::exit_code();
}
