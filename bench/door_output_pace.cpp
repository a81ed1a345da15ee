// The door printing a 4000-byte screen to the caller with send_string (one millisecond's
// wait before each character, the local screen and the UART): characters a second, the CPU
// of the door's thread while printing, and the system calls per character, at 115200 and at
// 2400 on an rfc2217 line to a server of the benchmark's own, and at 115200 on a sim line (no
// I/O at all) and a tty line on a pseudo-terminal for comparison. The CPU on the network
// serial port is judged against floors measured in the same run with the same server: a bare
// loop of one wake-up a character, and a batched loop that wakes once per the machine's lead
// bound and sends what that bound holds, measured around each of three rounds of the door.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_port.h"
#include "bench/syscall_counter.h"
#include "console/console_output.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "sim/sim_line.h"
#include "tests/e2e/serial_peer.h"

namespace {

enum class Kind { rfc2217, sim, tty };

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// 4000 bytes of screen: 50 lines of 78 characters and CR LF.
std::string screen() {
    std::string s;
    for (int row = 0; row < 50; ++row) {
        for (int col = 0; col < 78; ++col) s += static_cast<char>('A' + (row + col) % 26);
        s += "\r\n";
    }
    return s;
}

struct Pace {
    double chars_per_s = 0;
    double cpu_percent = 0;
    double sends_per_char = 0;
    double polls_per_char = 0;
    double sleeping_polls_per_char = 0;
};

// The descriptor this process has open on the device (the tty line's own), or -1.
int open_descriptor_of(const std::string& device) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == device)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Runs in a child process: a fresh machine each time.
Pace print_screen(Kind kind, unsigned rate) {
    e2e::SerialPeer peer;
    std::atomic<bool> done{false};
    std::thread reader;
    pc::Settings s;
    int master = -1;
    if (kind == Kind::rfc2217) {
        s.com[1] = peer.setting();
        reader = std::thread([&] {
            if (!peer.accept_client(5000)) return;
            while (!done) peer.read_some(50);
        });
    } else if (kind == Kind::tty) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        grantpt(master);
        unlockpt(master);
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        s.com[1] = std::string("tty:") + ptsname(master);
        reader = std::thread([&] {
            char buf[4096];
            while (!done) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0)
                    while (read(master, buf, sizeof buf) > 0) {
                    }
            }
        });
    } else {
        sim::wire_sim_line(2);
    }
    pc::boot(s);
    if (!bench::install_com2(rate)) std::abort();
    pc::crt::window(1, 3, 80, 23);
    session::run.config = records::ConfigRecord::defaults();
    session::run.page_pause_off = true;
    const std::string text = screen();
    pc::delay_ms(50);
    const std::uint64_t polls0 = bench::g_syscalls.polls,
                        sleeping0 = bench::g_syscalls.sleeping_polls,
                        sends0 = bench::g_syscalls.sends;
    bench::g_syscalls.counted_fd = master >= 0 ? open_descriptor_of(ptsname(master)) : -1;
    const double cpu0 = thread_cpu_s();
    const double t0 = bench::monotonic_s();
    console::send_string(text);
    // The last character out of the shift register, looked for each millisecond as the
    // door does before it lends the line (the transmitter going empty is not an event that
    // ends an idle wait).
    while (!serial::com_all_sent()) pc::delay_ms(1);
    const double wall = bench::monotonic_s() - t0;
    const double cpu = thread_cpu_s() - cpu0;
    const double n = static_cast<double>(text.size());
    Pace p;
    p.chars_per_s = n / wall;
    p.cpu_percent = 100 * cpu / wall;
    p.sends_per_char = static_cast<double>(bench::g_syscalls.sends - sends0) / n;
    p.polls_per_char = static_cast<double>(bench::g_syscalls.polls - polls0) / n;
    p.sleeping_polls_per_char =
        static_cast<double>(bench::g_syscalls.sleeping_polls - sleeping0) / n;
    done = true;
    serial::com_remove();
    pc::machine_shutdown();
    if (reader.joinable()) reader.join();
    return p;
}

// A floor under the rfc2217 figures on this machine, measured in the same run: a bare loop
// that waits period_ms in ppoll on the socket and a pipe (as a program that must see the
// caller's next byte while it waits does) and then sends bytes_per_wake bytes to the same
// server at once, until 4000 bytes are out; the CPU of its thread, in percent of one core.
// One byte a millisecond is the bare loop of one wake-up a character; ten bytes every ten
// milliseconds is the batched loop of the machine's lead bound.
double floor_loop_percent(int period_ms, int bytes_per_wake) {
    e2e::SerialPeer peer;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (!peer.accept_client(5000)) return;
        while (!done) peer.read_some(50);
    });
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(peer.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    usleep(50'000);
    const std::string batch(static_cast<std::size_t>(bytes_per_wake), 'x');
    const double cpu0 = thread_cpu_s();
    const double t0 = bench::monotonic_s();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int sent = 0; sent < 4000; sent += bytes_per_wake) {
        next.tv_nsec += period_ms * 1'000'000L;
        while (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            long ns = (next.tv_sec - now.tv_sec) * 1'000'000'000L + (next.tv_nsec - now.tv_nsec);
            if (ns < 0) ns = 0;
            const timespec timeout{ns / 1'000'000'000, ns % 1'000'000'000};
            pollfd wait[2] = {{pipe_fds[0], POLLIN, 0}, {fd, POLLIN, 0}};
            if (ppoll(wait, 2, &timeout, nullptr) <= 0 || (wait[1].revents & POLLIN) == 0) break;
            char talk[256];  // the server's own telnet talk: read, and wait on
            [[maybe_unused]] const ssize_t n = recv(fd, talk, sizeof talk, MSG_DONTWAIT);
        }
        ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL);
    }
    const double pct = 100 * (thread_cpu_s() - cpu0) / (bench::monotonic_s() - t0);
    done = true;
    close(fd);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    reader.join();
    return pct;
}

Pace in_child(Kind kind, unsigned rate) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        // The machine's final screen goes to standard output at power-down: not here.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const Pace p = print_screen(kind, rate);
        [[maybe_unused]] ssize_t n = ::write(fds[1], &p, sizeof p);
        _exit(0);
    }
    close(fds[1]);
    Pace p;
    if (read(fds[0], &p, sizeof p) != sizeof p) p = {};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return p;
}

// The door's figures beside the floors of this run: the bare loop of one wake-up a
// character and the batched loop of the lead bound (CPU of one core, in percent).
struct Floors {
    double bare_percent = 0;
    double batched_percent = 0;
};

void print_calls(const char* name, const Pace& p) {
    std::printf("    %s: %.3f writes, %.3f polls (%.3f that slept) per character\n", name,
                p.sends_per_char, p.polls_per_char, p.sleeping_polls_per_char);
}

// A line without limits of its own (2400 on the network serial port, the sim and tty lines).
void report(const char* name, const Pace& p, unsigned rate, bool limits, const Floors& floors) {
    const std::string base =
        std::string("4000-byte screen, ") + name + " at " + std::to_string(rate);
    if (limits)
        bench::figure((base + ": chars/s").c_str(), p.chars_per_s, "c/s", bench::Bound::at_least,
                      0.99 * rate / 10);
    else
        bench::note((base + ": chars/s").c_str(), p.chars_per_s, "c/s");
    bench::note((base + ": CPU of one core").c_str(), p.cpu_percent, "%");
    if (limits && floors.batched_percent > 0)
        bench::note((base + ": CPU over the batched floor").c_str(),
                    p.cpu_percent / floors.batched_percent, "x");
    print_calls(name, p);
}

// The door at 115200 on the network serial port, in rounds each judged against the batched
// floor measured just before and just after it: every round keeps the design's rate, and
// the median round's CPU is at most 1.5 times its floor.
void report_rounds(const std::vector<Pace>& rounds, const std::vector<double>& batched) {
    const char* base = "4000-byte screen, rfc2217 at 115200";
    std::vector<double> ratios;
    double slowest = 1e9, most_writes = 0;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        ratios.push_back(rounds[i].cpu_percent / ((batched[i] + batched[i + 1]) / 2));
        slowest = std::min(slowest, rounds[i].chars_per_s);
        most_writes = std::max(most_writes, rounds[i].sends_per_char);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t median = static_cast<std::size_t>(
        std::find(ratios.begin(), ratios.end(), sorted[sorted.size() / 2]) - ratios.begin());
    bench::figure((std::string(base) + ": chars/s, slowest round").c_str(), slowest, "c/s",
                  bench::Bound::at_least, 990);
    bench::note((std::string(base) + ": CPU of one core, median round").c_str(),
                rounds[median].cpu_percent, "%");
    bench::figure((std::string(base) + ": CPU over the batched floor, median").c_str(),
                  ratios[median], "x", bench::Bound::at_most, 1.5);
    bench::figure((std::string(base) + ": writes per char, most").c_str(), most_writes, "",
                  bench::Bound::at_most, 1);
    std::printf("    rfc2217: rounds' CPU over their floors:");
    for (const double r : ratios) std::printf(" %.3f", r);
    std::printf(" x\n");
    print_calls("rfc2217", rounds[median]);
}

}  // namespace

int main(int argc, char** argv) {
    // One case alone, for a profiler: "sim" or "rfc2217" at 115200, in this process.
    if (argc == 2) {
        const Pace p =
            print_screen(std::string(argv[1]) == "sim" ? Kind::sim : Kind::rfc2217, 115200);
        report(argv[1], p, 115200, false, {});
        return 0;
    }
    // The floors and the door in turn: the batched floor, then a round of the door, and so
    // on, with a floor after the last round, so each round is judged against the floors
    // measured around it and a machine that gets busier or quieter weighs on both sides.
    constexpr int kRounds = 3;
    const double bare_before = floor_loop_percent(1, 1);
    std::vector<double> batched{floor_loop_percent(10, 10)};
    std::vector<Pace> rounds;
    for (int i = 0; i < kRounds; ++i) {
        rounds.push_back(in_child(Kind::rfc2217, 115200));
        batched.push_back(floor_loop_percent(10, 10));
    }
    const Pace slow = in_child(Kind::rfc2217, 2400);
    const double batched_after_slow = floor_loop_percent(10, 10);
    const double bare_after = floor_loop_percent(1, 1);
    Floors floors{(bare_before + bare_after) / 2, 0};
    for (const double b : batched)
        floors.batched_percent += b / static_cast<double>(batched.size());
    bench::note("floor: ppoll 1 ms + send 1 byte (a wake-up a character), CPU of one core",
                floors.bare_percent, "%");
    bench::note("floor: ppoll 10 ms + send 10 bytes (the batched loop), CPU of one core",
                floors.batched_percent, "%");
    report_rounds(rounds, batched);
    report("rfc2217", slow, 2400, true, {0, (batched.back() + batched_after_slow) / 2});
    report("sim", in_child(Kind::sim, 115200), 115200, false, floors);
    report("tty", in_child(Kind::tty, 115200), 115200, false, floors);
    return bench::exit_code();
}
