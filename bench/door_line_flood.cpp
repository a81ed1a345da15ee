// The door's line under floods from a hostile network serial port server: the built quorix10
// on a sample BBS written by mkbbs, at 115200 bit/s, waiting at its first question while the
// server sends a gigabyte of one kind (data; a subnegotiation without end; small
// subnegotiations; modem-state notices; IAC NOP; offers the door refuses, its answers never
// read while the flood lasts), then closes the connection (the door ends with 12).
//
// For each flood: the door's peak memory (absolute: the line's bounds hold it, not the
// machine), and its CPU time for the flood beside the CPU time for the same bytes arriving at
// the line's rate, both per megabyte, measured in the same run; the line's own start-up and
// end are a run without any flood, taken off both. A flood must cost no more per byte than
// the line at its rate does: the line rate's CPU per megabyte over the flood's is at least 1.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_process.h"
#include "tests/e2e/serial_peer.h"

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;
constexpr std::size_t kFloodBytes = 1024 * kMB;
constexpr unsigned kRate = 115200;
constexpr std::size_t kBytesPerSecond = kRate / 10;
constexpr int kPacedSeconds = 3;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

struct Stream {
    const char* name;
    std::string prefix;  // once, before the units
    std::string unit;    // repeated
};

enum class Pace { none, flood, line_rate };

struct Run {
    int code = -1;
    double cpu_s = 0;
    double peak_mb = 0;
    std::size_t bytes = 0;  // of the stream, sent
};

void sleep_until(const timespec& at) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

// Sends `total` bytes of the stream: as fast as the door takes them, or at the line's rate
// (a millisecond's worth each millisecond). The bytes sent.
std::size_t send_stream(e2e::SerialPeer& peer, const Stream& s, std::size_t total, Pace pace) {
    if (!peer.send_raw(s.prefix)) return 0;
    const std::size_t piece = pace == Pace::flood ? kMB : kBytesPerSecond / 1000;
    // Units enough for a piece from any point of a unit: each piece goes on where the last
    // one cut the unit.
    std::string units;
    while (units.size() < piece + s.unit.size()) units += s.unit;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::size_t sent = 0;
    while (sent < total) {
        const std::size_t n = std::min(piece, total - sent);
        if (!peer.send_raw(std::string_view(units).substr(sent % s.unit.size(), n))) break;
        sent += n;
        if (pace == Pace::line_rate) {
            next.tv_nsec += 1'000'000;
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            sleep_until(next);
        }
    }
    return sent;
}

// One run of the door: started, at its first question, the stream sent, the connection
// closed; the door's CPU time and peak memory.
Run run_door(const std::string& dir, const Stream& s, std::size_t total, Pace pace) {
    Run r;
    e2e::SerialPeer peer;
    const pid_t door =
        bench::spawn({QUORIX10_PROGRAM, std::to_string(kRate), "45", "123", "0", "2"},
                     {"QUORIX_DRIVE_C=" + dir + "/c", "QUORIX_COM2=" + peer.setting(),
                      "QUORIX_CONSOLE=headless"},
                     dir + "/c/DOOR");
    if (peer.accept_client(10'000) && peer.wait_for("? (Y/N) ", 15'000) != std::string::npos &&
        pace != Pace::none)
        r.bytes = send_stream(peer, s, total, pace);
    peer.close_connection();
    rusage u{};
    r.code = bench::wait_for(door, &u);
    r.cpu_s = bench::cpu_seconds(u);
    r.peak_mb = static_cast<double>(u.ru_maxrss) / 1024;
    unlink((dir + "/c/DOOR/QRIXNODE.BSY").c_str());
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string dir = bench::write_sample_tree(MKBBS_PROGRAM);
    const Stream streams[] = {
        {"data", "", "x"},
        {"a subnegotiation without end", bytes({255, 250, 44}), "v"},
        {"small subnegotiations", "", bytes({255, 250, 24, 1, 255, 240})},
        {"modem-state notices", "", bytes({255, 250, 44, 107, 0xB0, 255, 240})},
        {"IAC NOP", "", bytes({255, 241})},
        {"offers refused, answers not read", "", bytes({255, 251, 1})},
    };
    // The door's own start-up and end at its first question: the floor of every run.
    std::vector<double> floor_cpu, floor_peak;
    for (int i = 0; i < 3; ++i) {
        const Run r = run_door(dir, streams[0], 0, Pace::none);
        floor_cpu.push_back(r.cpu_s);
        floor_peak.push_back(r.peak_mb);
    }
    const double base_cpu = median(floor_cpu);
    bench::note("no flood: CPU of the run (median of 3)", base_cpu * 1e3, "ms");
    bench::note("no flood: peak memory", median(floor_peak), "MB");
    bool all_12 = true;
    for (const Stream& s : streams) {
        const Run flood = run_door(dir, s, kFloodBytes, Pace::flood);
        const Run paced = run_door(dir, s, kPacedSeconds * kBytesPerSecond, Pace::line_rate);
        all_12 = all_12 && flood.code == 12 && paced.code == 12;
        if (flood.code != 12 || paced.code != 12)
            std::printf("    %s: the runs ended with %d and %d, not 12\n", s.name, flood.code,
                        paced.code);
        const auto megabytes = [](std::size_t n) {
            return std::max(1.0, static_cast<double>(n)) / static_cast<double>(kMB);
        };
        const double flood_per_mb = std::max(1e-9, flood.cpu_s - base_cpu) / megabytes(flood.bytes);
        const double paced_per_mb = std::max(0.0, paced.cpu_s - base_cpu) / megabytes(paced.bytes);
        const std::string what = std::string(s.name) + ": ";
        bench::figure((what + "peak memory under 1 GB").c_str(), flood.peak_mb, "MB",
                      bench::Bound::at_most, 8);
        bench::note((what + "CPU for 1 GB as a flood").c_str(), flood.cpu_s - base_cpu, "s");
        bench::note((what + "CPU per MB at the line's rate").c_str(), paced_per_mb, "s");
        bench::figure((what + "CPU per MB, line rate over flood").c_str(),
                      paced_per_mb / flood_per_mb, "x", bench::Bound::at_least, 1);
    }
    return bench::exit_code() == 0 && all_12 ? 0 : 1;
}
