// The dialer's waits with the sysop's abort pending, measured by the process itself
// (getrusage) in real time:
//
// - ESC in the wait for the modem's answer takes effect at the next result; a modem that
//   answers nothing leaves the dialer waiting with the abort pending. Ten seconds of that
//   wait: the CPU time and the machine's wake-ups. Then the network serial port's server
//   closes the connection, and the door ends with 12.
// - ESC right after the dial, before the wait for its answer begins: no answer is waited
//   for, and dialing ends with 18 when the wait would begin. The CPU time of the whole run.
//
// The dialer runs in a child process, its COM2 an rfc2217 line to a server of the
// benchmark's own that plays a modem which hangs up when DTR drops and then says nothing.
// The sysop's ESC is put into the keyboard buffer at its moment of machine time.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_report.h"
#include "bench/door_port.h"
#include "bench/syscall_counter.h"
#include "callback/dialer.h"
#include "console/console_input.h"
#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "tests/e2e/serial_peer.h"

namespace {

// From the start of dialing: ATH1 at 1.1 s, the init string at 3.1 s, the dial at 4.1 s,
// the wait for its answer from 6.1 s.
constexpr unsigned kEscInTheWaitMs = 7000;
constexpr unsigned kEscAfterTheDialMs = 4600;
constexpr unsigned kWindowMs = 10'000;

struct Figures {
    double cpu_ms = 0;
    double wall_s = 0;
    long sleeping_polls = 0;
};

double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

// The sysop and the stopwatch, in machine time from the start of dialing: ESC at its
// moment; with a window, the figures of the window that starts half a second after it,
// written to the result pipe at its end.
class Sysop : public pc::Device {
public:
    Sysop(unsigned esc_at_ms, bool window, int result_fd)
        : start_(pc::now_us()),
          esc_at_(start_ + pc::Micros{esc_at_ms} * 1000),
          window_from_(window ? esc_at_ + 500'000 : pc::kNever),
          window_to_(window ? window_from_ + pc::Micros{kWindowMs} * 1000 : pc::kNever),
          result_fd_(result_fd) {}
    pc::Micros next_due() const override {
        if (!pressed_) return esc_at_;
        if (!counting_) return window_from_;
        return done_ ? pc::kNever : window_to_;
    }
    void service(pc::Micros now, bool) override {
        if (!pressed_ && now >= esc_at_) {
            pressed_ = true;
            pc::bios::push_key(pc::bios::kKeyEscape);
        }
        if (!counting_ && now >= window_from_) {
            counting_ = true;
            cpu0_ = process_cpu_ms();
            polls0_ = static_cast<long>(bench::g_syscalls.sleeping_polls);
            t0_ = bench::monotonic_s();
        }
        if (counting_ && !done_ && now >= window_to_) {
            done_ = true;
            Figures f;
            f.cpu_ms = process_cpu_ms() - cpu0_;
            f.wall_s = bench::monotonic_s() - t0_;
            f.sleeping_polls = static_cast<long>(bench::g_syscalls.sleeping_polls) - polls0_;
            [[maybe_unused]] ssize_t n = ::write(result_fd_, &f, sizeof f);
        }
    }

private:
    pc::Micros start_, esc_at_, window_from_, window_to_;
    int result_fd_;
    bool pressed_ = false, counting_ = false, done_ = false;
    double cpu0_ = 0, t0_ = 0;
    long polls0_ = 0;
};

// The child: the dial screen and the dialer, to its end through the machine's exit road.
[[noreturn]] void dial(const std::string& com_setting, unsigned esc_at_ms, bool window,
                       int result_fd) {
    pc::Settings s;
    s.com[1] = com_setting;
    s.console = pc::ConsoleKind::headless;
    pc::boot(s);
    serial::com_startup();
    if (!bench::install_com2(2400)) _exit(3);
    auto& run = session::run;
    run.config = records::ConfigRecord::defaults();
    run.baud_rate = 2400;
    run.com_port = 2;
    run.time_left_minutes = 45;
    run.door_start_time = run.last_activity = console::now_seconds();
    run.dial_number = "123-4567";
    static Sysop sysop(esc_at_ms, window, result_fd);
    pc::attach_device(&sysop);
    callback::begin_callback();
    _exit(4);  // dialing ends the run through terminate, never here
}

struct Run {
    bool window_read = false;
    Figures window;
    int exit_code = -1;
    double child_cpu_ms = -1;  // the whole child process, from wait4
    double out_after_esc_s = -1;
};

// One run: ESC at esc_at_ms; with a window, ten seconds measured, then the server closes.
Run measure(unsigned esc_at_ms, bool window) {
    Run r;
    e2e::SerialPeer peer;
    int results[2];
    if (pipe(results) != 0) std::abort();
    const double started = bench::monotonic_s();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(results[0]);
        // The headless screen's text at the end is not this benchmark's output.
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        dial(peer.setting(), esc_at_ms, window, results[1]);
    }
    close(results[1]);
    // The peer hangs up (no carrier; DSR and CTS stay up) as the door drops DTR.
    if (peer.accept_client(10'000) && peer.wait_for("ATH1\r", 10'000) != std::string::npos) {
        if (window) {
            // Serve the line until the window's figures come.
            for (double until = bench::monotonic_s() + 30; bench::monotonic_s() < until;) {
                pollfd p{results[0], POLLIN, 0};
                if (::poll(&p, 1, 100) > 0) {
                    r.window_read = read(results[0], &r.window, sizeof r.window) ==
                                    static_cast<ssize_t>(sizeof r.window);
                    break;
                }
                peer.read_some(0);
            }
            peer.close_connection();
        }
    }
    int status = 0;
    rusage u{};
    pid_t ended = 0;
    for (double until = bench::monotonic_s() + 20; ended == 0 && bench::monotonic_s() < until;) {
        ended = wait4(child, &status, WNOHANG, &u);
        if (ended == 0) {
            peer.read_some(10);
        }
    }
    // Still running after that (the fault this measures), it is ended here.
    r.out_after_esc_s = bench::monotonic_s() - started - esc_at_ms / 1e3;
    if (ended == 0) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &u);
    } else if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
    }
    r.child_cpu_ms = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                     static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    close(results[0]);
    return r;
}

}  // namespace

int main() {
    using bench::Bound;
    const Run waiting = measure(kEscInTheWaitMs, true);
    const Figures& f = waiting.window;
    const double percent = waiting.window_read ? 100 * (f.cpu_ms / 1e3) / f.wall_s : 100;
    const double wakes = waiting.window_read ? f.sleeping_polls / f.wall_s : 1000;
    bench::figure("dialer waiting, abort pending: CPU of one core", percent, "%", Bound::at_most,
                  0.05);
    bench::figure("dialer waiting, abort pending: wake-ups per second", wakes, "", Bound::at_most,
                  2);
    bench::figure("dialer waiting, the server closes: ends with 12 (1 = yes)",
                  waiting.exit_code == 12 ? 1 : 0, "", Bound::at_least, 1);
    std::printf("    %.1f s measured, %.3f ms CPU, %ld sleeping polls\n", f.wall_s, f.cpu_ms,
                f.sleeping_polls);

    const Run right_after = measure(kEscAfterTheDialMs, false);
    bench::figure("ESC right after the dial: ends with 18 (1 = yes)",
                  right_after.exit_code == 18 ? 1 : 0, "", Bound::at_least, 1);
    bench::figure("ESC right after the dial: out after the ESC", right_after.out_after_esc_s, "s",
                  Bound::at_most, 2.5);
    bench::figure("ESC right after the dial: CPU of the whole run", right_after.child_cpu_ms, "ms",
                  Bound::at_most, 200);
    return bench::exit_code();
}
