// The door waiting at the phone entry's prompt for a minute: the CPU time it takes, how often
// it wakes, and the bytes it writes to the sysop's terminal meanwhile. The door's own input
// loop (input_ready, idle_pass, get_char) runs in a child process whose sysop's terminal is
// a pseudo-terminal with the renderer on it; COM2 is an rfc2217 line to a server of the
// benchmark's own, a tty line on a bare pseudo-terminal (no modem lines), or a tty line on a
// pseudo-terminal that answers the modem-line ioctls as a serial port does (the tests'
// modem-lines shim, linked into this program: tests/e2e/modem_lines_shim.cpp), the figures
// of the serial port beside the network port's in the same run. The caller presses a key
// 61 s after the prompt is out. Then the delay from a DCD drop (a NOTIFY-MODEMSTATE on the
// network port, the modem's line on the serial port) to the door's carrier test seeing it,
// with the door idle at its input loop; the figures are the whole process's (the serial
// port's line has a helper thread).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_port.h"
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
#include "tests/e2e/modem_lines.h"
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

// What COM2 is wired to.
enum class Wiring { rfc2217, bare_pty, serial_port };

// The door's process: every thread of it.
double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long voluntary_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// A pseudo-terminal whose modem lines the shim plays from a file mapped here too.
class SerialPort {
public:
    SerialPort() {
        char dir[] = "/tmp/quorix-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        dir_ = dir;
        path_ = dir_ + "/modem-lines";
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(e2e::SharedModemLines)) != 0) std::abort();
        void* map =
            mmap(nullptr, sizeof(e2e::SharedModemLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) std::abort();
        lines_ = static_cast<e2e::SharedModemLines*>(map);
        e2e::set_modem_lines(*lines_, TIOCM_CAR | TIOCM_CTS | TIOCM_DSR);
    }
    ~SerialPort() {
        munmap(lines_, sizeof(e2e::SharedModemLines));
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // In the door's process, before it boots: the shim plays the lines of `tty`.
    void play(const std::string& tty) const {
        setenv(e2e::kShimTtyVariable, tty.c_str(), 1);
        setenv(e2e::kShimStateVariable, path_.c_str(), 1);
    }
    e2e::SharedModemLines& lines() { return *lines_; }

private:
    std::string dir_, path_;
    e2e::SharedModemLines* lines_ = nullptr;
};

void prepare_door(const std::string& com_setting) {
    pc::Settings s;
    s.com[1] = com_setting;
    s.console = pc::ConsoleKind::tty;
    pc::boot(s);
    if (!bench::install_com2(2400)) _exit(3);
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
    const double cpu0 = process_cpu_ms();
    const long switches0 = voluntary_switches();
    const long sleeping0 = static_cast<long>(bench::g_syscalls.sleeping_polls);
    const double t0 = bench::monotonic_s();
    while (!console::input_ready()) console::idle_pass();
    f.cpu_ms = process_cpu_ms() - cpu0;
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

// The door's process for the wiring: its sysop's terminal the pty `terminal_path`, its COM2
// the peer's port, the pty `line_path`, or that pty with the shim playing `port`'s lines.
// Runs `door` there and never returns.
template <typename Door>
[[noreturn]] void run_door(Wiring wiring, const std::string& terminal_path,
                           const std::string& line_path, const e2e::SerialPeer& peer,
                           const SerialPort& port, Door door) {
    setsid();
    const int slave = open(terminal_path.c_str(), O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("TERM", "xterm", 1);
    if (wiring == Wiring::serial_port) port.play(line_path);
    door(wiring == Wiring::rfc2217 ? peer.setting() : "tty:" + line_path);
    _exit(0);
}

int raw_pty(std::string* path) {
    const int master = open_pty(path);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    return master;
}

// A door in a child process, its sysop's terminal a pty of 80x25, COM2 wired as named, and a
// pipe it reports on; the child is killed and everything closed when the rig goes.
struct DoorRig {
    template <typename Door>
    DoorRig(Wiring w, Door door) : wiring(w) {
        terminal = open_pty(&terminal_path);
        const winsize size{25, 80, 0, 0};
        ioctl(terminal, TIOCSWINSZ, &size);
        if (wiring != Wiring::rfc2217) line_master = raw_pty(&line_path);
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        results = fds[0];
        child = fork();
        if (child == 0) {
            close(fds[0]);
            run_door(wiring, terminal_path, line_path, peer, port,
                     [&](const std::string& setting) { door(setting, fds[1]); });
        }
        close(fds[1]);
    }
    ~DoorRig() {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(results);
        close(terminal);
        if (line_master >= 0) close(line_master);
    }
    DoorRig(const DoorRig&) = delete;
    DoorRig& operator=(const DoorRig&) = delete;

    Wiring wiring;
    e2e::SerialPeer peer;
    SerialPort port;
    std::string terminal_path, line_path;
    int terminal = -1, line_master = -1, results = -1;
    pid_t child = -1;
};

// One minute at the prompt on COM2 wired as named.
Result measure(Wiring wiring) {
    DoorRig rig(wiring, door_waits);
    e2e::SerialPeer& peer = rig.peer;
    const int terminal = rig.terminal, line_master = rig.line_master;
    const bool rfc2217 = wiring == Wiring::rfc2217;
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
    if (read(rig.results, &r.door, sizeof r.door) != sizeof r.door) r.door = {};
    for (int i = 0; i < 50 && waitpid(rig.child, nullptr, WNOHANG) == 0; ++i) {
        drain(terminal);
        usleep(20'000);
    }
    return r;
}

// The door in its input loop until its carrier test finds DCD gone: it says when it starts
// waiting (a byte), then when the test saw the drop (the monotonic time).
[[noreturn]] void door_watches_carrier(const std::string& com_setting, int result_fd) {
    prepare_door(com_setting);
    const char ready = 1;
    [[maybe_unused]] ssize_t n = ::write(result_fd, &ready, 1);
    while (serial::com_carrier_present()) console::idle_pass();
    const double seen_at = bench::monotonic_s();
    n = ::write(result_fd, &seen_at, sizeof seen_at);
    pc::machine_shutdown();
    _exit(0);
}

// Milliseconds from a DCD drop at the far end to the door's carrier test seeing it, the door
// idle at its input loop for half a second before; -1 when the door did not see it.
double dcd_drop_ms(Wiring wiring) {
    DoorRig rig(wiring, door_watches_carrier);
    double delay_ms = -1;
    char ready = 0;
    pollfd p{rig.results, POLLIN, 0};
    if ((wiring != Wiring::rfc2217 || rig.peer.accept_client(10'000)) &&
        ::poll(&p, 1, 20'000) == 1 && read(rig.results, &ready, 1) == 1) {
        const double idle_until = bench::monotonic_s() + 0.5;
        while (bench::monotonic_s() < idle_until) {
            drain(rig.terminal);
            if (rig.line_master >= 0) drain(rig.line_master);
            if (wiring == Wiring::rfc2217)
                rig.peer.read_some(10);
            else
                usleep(10'000);
        }
        const double dropped_at = bench::monotonic_s();
        if (wiring == Wiring::rfc2217)
            rig.peer.send_modem_state(0x30 | 0x08);  // CTS and DSR, DCD gone (its delta)
        else
            e2e::set_modem_lines(rig.port.lines(), TIOCM_CTS | TIOCM_DSR);
        double seen_at = 0;
        for (int i = 0; i < 500 && delay_ms < 0; ++i) {
            drain(rig.terminal);
            pollfd q{rig.results, POLLIN, 0};
            if (::poll(&q, 1, 10) == 1 &&
                read(rig.results, &seen_at, sizeof seen_at) == sizeof seen_at)
                delay_ms = (seen_at - dropped_at) * 1e3;
        }
    }
    return delay_ms;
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

// The largest and the median of the delays (milliseconds) of `rounds` DCD drops; a drop the
// door never saw counts as a second.
struct Delays {
    double largest = -1;
    double median = -1;
};
Delays dcd_drops(Wiring wiring, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double d = dcd_drop_ms(wiring);
        ms.push_back(d < 0 ? 1000 : d);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.back(), ms[ms.size() / 2]};
}

}  // namespace

int main() {
    const Result network = measure(Wiring::rfc2217);
    const Result serial = measure(Wiring::serial_port);
    report("rfc2217", network, true);
    report("serial port", serial, true);
    report("bare pty (no modem lines)", measure(Wiring::bare_pty), false);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : -1; };
    bench::note("idle, the serial port's CPU over rfc2217's",
                ratio(serial.door.cpu_ms, network.door.cpu_ms), "x");
    bench::note("idle, the serial port's wake-ups over rfc2217's",
                ratio(static_cast<double>(serial.door.voluntary_switches),
                      static_cast<double>(network.door.voluntary_switches)),
                "x");
    const Delays network_drop = dcd_drops(Wiring::rfc2217, 5);
    const Delays serial_drop = dcd_drops(Wiring::serial_port, 5);
    bench::note("DCD drop to the carrier test, rfc2217: median of 5", network_drop.median, "ms");
    bench::note("DCD drop to the carrier test, rfc2217: largest", network_drop.largest, "ms");
    bench::note("DCD drop to the carrier test, serial port: median", serial_drop.median, "ms");
    bench::figure("DCD drop to the carrier test, serial port: largest", serial_drop.largest, "ms",
                  bench::Bound::at_most, 50);
    return bench::exit_code();
}
