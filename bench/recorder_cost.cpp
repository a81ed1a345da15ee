// What the call recorder costs the door: off (no QUORIX_RECORD), against the same build's
// door with the recorder compiled out, and on.
//
// This source is built twice: bench_recorder_cost, the door as it is, and its twin
// bench_recorder_cost_out, the same door with the recorder compiled out (QUORIX_RECORDER_OUT:
// every line wired as it is, every call of pc/record/record.h doing nothing). The benchmark
// runs each in fresh processes and judges the door with the recorder off by the twin
// measured in the same run:
//
// - printing: the door sends a screen with send_string (a millisecond's wait before each
//   character, the local screen, the UART), in virtual time, so that what is measured is the
//   door's own work for each byte and the line's (no wait for the clock): 20 KB through a sim
//   line (no system call at all), and 20 KB on an rfc2217 line to a server of the benchmark's
//   own (its telnet codec and its sends too). The figure judged is the instructions the
//   door's thread executes for each byte printed, counted by valgrind's callgrind inside the
//   printing loop: the limit, off at most 2 % over compiled out. It is the figure that holds
//   still: the CPU time of two programs differs by some percent either way with where the
//   linker put their code (a twin padded with 32 KB of unused code in the recorder's place
//   moves it as much), and on a shared machine by more with its load. The CPU time is
//   reported beside it, each round the least of a few prints on one core, the door and its
//   twin in turn, and the median of their ratios; and in real time at 115200 (2000 bytes,
//   two seconds: a millisecond before each), as bench_door_output_pace prints it.
// - idle: the door waits 10 s at a prompt on the rfc2217 line: its wake-ups (polls that
//   slept) with the recorder off no more than the twin's, give or take the one of a second's
//   boundary.
// - on: the same with a record written to a temporary directory: the instructions and the
//   CPU it adds for each byte recorded are reported.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_port.h"
#include "bench/syscall_counter.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "sim/sim_line.h"
#include "tests/e2e/serial_peer.h"

namespace {

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

std::string screen(std::size_t bytes) {
    std::string s;
    for (int row = 0; s.size() < bytes; ++row) {
        for (int col = 0; col < 78; ++col) s += static_cast<char>('A' + (row + col) % 26);
        s += "\r\n";
    }
    s.resize(bytes);
    return s;
}

void prepare(unsigned rate) {
    if (!bench::install_com2(rate)) std::abort();
    pc::crt::window(1, 3, 80, 23);
    session::run.config = records::ConfigRecord::defaults();
    session::run.page_pause_off = true;
}

// The size of what a record directory holds.
long record_bytes(const std::string& dir) {
    long total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        total += static_cast<long>(std::filesystem::file_size(e.path(), ec));
    return total;
}

// One round, in this process: it writes to figures the CPU of the door's thread in
// microseconds, the bytes printed (or for an idle round its wake-ups) and the record's size.
// (Standard output is the machine's: the final screen goes there at power-down.)
int figures = STDOUT_FILENO;

// The least CPU of a few prints of the screen, so a moment of a busy machine weighs on no
// round.
// (Not inlined: callgrind counts from its entry to its return.)
__attribute__((noinline)) double least_cpu_us(const std::string& text, int prints) {
    double least = 1e18;
    for (int i = 0; i < prints; ++i) {
        const double cpu0 = thread_cpu_us();
        console::send_string(text);
        while (!serial::com_all_sent()) pc::delay_ms(1);
        least = std::min(least, thread_cpu_us() - cpu0);
    }
    return least;
}

void print_sim(const std::string& record_dir) {
    pc::Settings s;
    s.virtual_clock = true;
    s.record_dir = record_dir;
    sim::wire_sim_line(2);
    pc::boot(s);
    prepare(115200);
    const std::string text = screen(20'000);
    const double cpu = least_cpu_us(text, 7);
    serial::com_remove();
    pc::machine_shutdown();
    dprintf(figures, "%.1f %zu %ld 7\n", cpu, text.size(), record_bytes(record_dir));
}

// On an rfc2217 line: in real time, or in virtual time (the door and the line's own work,
// its telnet codec and its sends, without waiting for the clock).
void print_rfc2217(const std::string& record_dir, bool virtual_time) {
    e2e::SerialPeer peer;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (!peer.accept_client(5000)) return;
        while (!done) peer.read_some(50);
    });
    pc::Settings s;
    s.com[1] = peer.setting();
    s.record_dir = record_dir;
    s.virtual_clock = virtual_time;
    pc::boot(s);
    prepare(115200);
    const std::string text = screen(virtual_time ? 20'000 : 2'000);
    pc::delay_ms(50);
    const int prints = virtual_time ? 7 : 3;
    const double cpu = least_cpu_us(text, prints);
    done = true;
    serial::com_remove();
    pc::machine_shutdown();
    reader.join();
    dprintf(figures, "%.1f %zu %ld %d\n", cpu, text.size(), record_bytes(record_dir), prints);
}

void idle(const std::string& record_dir) {
    e2e::SerialPeer peer;
    std::atomic<bool> done{false};
    std::atomic<double> key_at{0};
    // The caller's key ends the wait, 10 s after the prompt is out.
    std::thread reader([&] {
        if (!peer.accept_client(5000)) return;
        while (!done) {
            peer.read_some(50);
            const double at = key_at;
            if (at > 0 && bench::monotonic_s() >= at) {
                peer.send("5");
                key_at = 0;
            }
        }
    });
    pc::Settings s;
    s.com[1] = peer.setting();
    s.record_dir = record_dir;
    pc::boot(s);
    prepare(2400);
    session::run.baud_rate = 2400;
    session::run.time_left_minutes = 45;
    session::run.inactivity_limit = 300;
    session::run.door_start_time = session::run.last_activity = console::now_seconds();
    console::send_string("Enter Your Phone Number ###-###-#### : ");
    while (!serial::com_all_sent()) pc::idle_ms(1);
    pc::delay_ms(10);
    const long sleeping0 = static_cast<long>(bench::g_syscalls.sleeping_polls);
    const double cpu0 = thread_cpu_us();
    key_at = bench::monotonic_s() + 10;
    while (!console::input_ready()) console::idle_pass();
    const double cpu = thread_cpu_us() - cpu0;
    const long wakes = static_cast<long>(bench::g_syscalls.sleeping_polls) - sleeping0;
    done = true;
    serial::com_remove();
    pc::machine_shutdown();
    reader.join();
    dprintf(figures, "%.1f %ld %ld 1\n", cpu, wakes, record_bytes(record_dir));
}

#ifdef RECORDER_OUT_TWIN

struct Round {
    double cpu_us = -1;
    double count = 0;  // the bytes of a print, or the wake-ups of an idle round
    double recorded = 0;
    double prints = 1;
};

// The core every round runs on: the door and its twin meet the same one.
int g_core = 0;

// Runs a round in a fresh process of the program given (this one or the twin).
Round run_round(const char* program, const char* mode, bool record) {
    std::string dir;
    if (record) {
        char name[] = "/tmp/quorix-recorder-cost-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        dir = name;
    }
    int out[2];
    if (pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(g_core, &one);
        sched_setaffinity(0, sizeof one, &one);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        const std::string fd = std::to_string(out[1]);
        execl(program, program, mode, dir.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    Round r;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &r.cpu_us, &r.count, &r.recorded, &r.prints) != 4)
        r.cpu_us = -1;
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return r;
}

// The instructions the round's printing loop executes (least_cpu_us, all its prints), by
// callgrind; -1 without valgrind.
double instructions(const char* program, const char* mode, bool record) {
    if (system("valgrind --version >/dev/null 2>&1") != 0) return -1;
    char name[] = "/tmp/quorix-recorder-cost-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    const std::string dir = name;
    const std::string out = dir + "/callgrind.out";
    const std::string records = dir + "/records";
    std::filesystem::create_directory(records);
    const std::string command = std::string("valgrind --tool=callgrind --toggle-collect='*least_cpu_us*'") +
                                " --callgrind-out-file=" + out + " " + program + " " + mode + " '" +
                                (record ? records : "") + "' 1 >/dev/null 2>&1";
    double count = -1;
    if (system(command.c_str()) == 0) {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("summary: ", 0) == 0) count = std::stod(line.substr(9));
    }
    std::filesystem::remove_all(dir);
    return count;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The printing rounds of a mode: the door off and the twin in turn (which goes first
// alternates, so a machine that gets busier weighs on both), and the door on.
void printing(const char* self, const char* mode, const char* what, int rounds, bool counted) {
    double rounds_bytes = 0;  // the bytes a round's loop prints, all its prints
    std::vector<double> off_over_out, off_us, out_us, on_extra_per_byte;
    for (int i = 0; i < rounds; ++i) {
        Round off, out;
        if (i % 2 == 0) {
            off = run_round(self, mode, false);
            out = run_round(RECORDER_OUT_TWIN, mode, false);
        } else {
            out = run_round(RECORDER_OUT_TWIN, mode, false);
            off = run_round(self, mode, false);
        }
        const Round on = run_round(self, mode, true);
        if (off.cpu_us <= 0 || out.cpu_us <= 0 || on.cpu_us <= 0) std::abort();
        off_over_out.push_back(off.cpu_us / out.cpu_us);
        off_us.push_back(off.cpu_us / off.count);
        out_us.push_back(out.cpu_us / out.count);
        on_extra_per_byte.push_back((on.cpu_us - off.cpu_us) / on.count);
        rounds_bytes = on.count * on.prints;
        std::printf("    %s, round %d: least CPU of a print %.0f us off, %.0f us compiled "
                    "out, %.0f us on (%.0f bytes recorded in %.0f bytes of record)\n",
                    what, i + 1, off.cpu_us, out.cpu_us, on.cpu_us, on.count, on.recorded);
    }
    const std::string base = std::string("printing ") + what;
    bench::note((base + ": CPU per byte, recorder off").c_str(), median(off_us), "us");
    bench::note((base + ": CPU per byte, compiled out").c_str(), median(out_us), "us");
    bench::note((base + ": CPU, off over compiled out, median").c_str(), median(off_over_out),
                "x");
    bench::note((base + ": CPU added per byte, recorder on").c_str(),
                median(on_extra_per_byte), "us");
    if (!counted) return;
    // The instructions of the printing loop: the same work in every run.
    const double bytes = off_us.empty() ? 0 : rounds_bytes;
    const double off = instructions(self, mode, false);
    const double out = instructions(RECORDER_OUT_TWIN, mode, false);
    const double on = instructions(self, mode, true);
    if (off < 0 || out < 0 || on < 0) {
        std::printf("%-58s valgrind's callgrind did not count (is valgrind installed?)  OVER\n",
                    (base + ": instructions").c_str());
        ++bench::g_figures_over;
        return;
    }
    bench::note((base + ": instructions per byte, compiled out").c_str(), out / bytes, "");
    bench::note((base + ": instructions per byte, recorder off").c_str(), off / bytes, "");
    bench::figure((base + ": instructions, off over compiled out").c_str(), off / out, "x",
                  bench::Bound::at_most, 1.02);
    bench::note((base + ": instructions added per byte, recorder on").c_str(),
                (on - off) / bytes, "");
}

#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const std::string mode = argv[1];
        const std::string dir = argc >= 3 ? argv[2] : "";
        if (argc >= 4) figures = std::atoi(argv[3]);
        if (mode == "--print-sim") print_sim(dir);
        else if (mode == "--print-rfc2217") print_rfc2217(dir, false);
        else if (mode == "--print-rfc2217-virtual") print_rfc2217(dir, true);
        else if (mode == "--idle") idle(dir);
        else return 64;
        return 0;
    }
#ifdef RECORDER_OUT_TWIN
    const char* self = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink(self, path, sizeof path - 1);
    if (n <= 0) return 1;
    path[n] = '\0';
    g_core = std::max(0, sched_getcpu());
    printing(path, "--print-sim", "20 KB, sim line in virtual time", 7, true);
    printing(path, "--print-rfc2217-virtual", "20 KB, rfc2217 in virtual time", 7, true);
    printing(path, "--print-rfc2217", "2000 bytes, rfc2217 at 115200", 5, false);
    const Round off = run_round(path, "--idle", false);
    const Round out = run_round(RECORDER_OUT_TWIN, "--idle", false);
    const Round on = run_round(path, "--idle", true);
    bench::note("idle 10 s at a prompt, rfc2217: wake-ups, compiled out", out.count, "");
    bench::figure("idle 10 s at a prompt, rfc2217: wake-ups, off minus compiled out", off.count - out.count,
                  "", bench::Bound::at_most, 1);
    bench::note("idle 10 s at a prompt, rfc2217: wake-ups, recorder on", on.count, "");
    bench::note("idle 10 s at a prompt, rfc2217: CPU, off", off.cpu_us / 1000, "ms");
    bench::note("idle 10 s at a prompt, rfc2217: CPU, compiled out", out.cpu_us / 1000, "ms");
    bench::note("idle 10 s at a prompt, rfc2217: CPU, on", on.cpu_us / 1000, "ms");
    return bench::exit_code();
#else
    return 64;  // the twin runs rounds only
#endif
}
