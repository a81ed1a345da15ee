// From a caller's key to the door's answer on the caller's line, at 115200 on an rfc2217
// line: the echo of a digit (or a backspace) at the phone entry, and the page pause's answer
// to its key. The door's own routines (read_phone_number, press_any_key) run in a child; the
// caller is a server of the benchmark's own in this process, which stamps each key it sends
// and the first byte that comes back. The design's own waits on each road are the floor: one
// character time in, the 1 ms pass of get_char's wait (the key wakes the wait before it at
// once), the 1 ms before the character sent, one character time out: 2 ms and two characters.
// The millisecond before the character is a wait before output, which machine time may run
// ahead through, so in real time the answer can come that much sooner: the median is also
// shown against the waits real time still keeps (1 ms and two characters).
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_port.h"
#include "callback/phone_entry.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "tests/e2e/serial_peer.h"

namespace {

constexpr unsigned kRate = 115200;
constexpr double kCharMs = 10.0 * 1000 / kRate;
constexpr int kSamples = 300;

enum class Road { phone_entry, page_pause };

[[noreturn]] void door(Road road, const std::string& com_setting) {
    pc::Settings s;
    s.com[1] = com_setting;
    pc::boot(s);
    if (!bench::install_com2(kRate)) _exit(3);
    pc::crt::window(1, 3, 80, 23);
    session::run.config = records::ConfigRecord::defaults();
    session::run.baud_rate = kRate;
    session::run.time_left_minutes = 45;
    session::run.inactivity_limit = 600;
    session::run.door_start_time = session::run.last_activity = console::now_seconds();
    session::run.page_pause_off = true;
    if (road == Road::phone_entry) callback::read_phone_number("Enter Your Phone Number : ");
    for (;;) console::press_any_key();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Milliseconds from each key to the first byte of its answer.
std::vector<double> measure(Road road) {
    e2e::SerialPeer peer;
    const pid_t child = fork();
    if (child == 0) door(road, peer.setting());
    std::vector<double> delays;
    const char* prompt = road == Road::phone_entry ? "Number : " : "Continue";
    if (peer.accept_client(5000) && peer.wait_for(prompt, 5000) != std::string::npos) {
        usleep(100'000);
        std::size_t from = peer.data().size();
        for (int i = 0; i < kSamples; ++i) {
            const std::string key = road == Road::page_pause ? " " : (i % 2 == 0 ? "1" : "\b");
            const e2e::SerialPeer::Micros sent = e2e::SerialPeer::now_us();
            peer.send(key);
            if (!peer.wait_for_size(from + 1, 2000)) break;
            delays.push_back(static_cast<double>(peer.arrival(from) - sent) / 1000);
            // The whole answer (and, at the pause, the next prompt), then a quiet moment.
            if (road == Road::page_pause)
                peer.wait_for("Continue", 2000, from);
            else
                peer.wait_for_size(from + (i % 2 == 0 ? 1 : 3), 2000);
            usleep(10'000);
            peer.read_some(0);
            from = peer.data().size();
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return delays;
}

void report(const char* road, const std::vector<double>& d, double floor_ms) {
    const double m = median(d);
    std::string what = std::string("key to ") + road + ": median";
    bench::note(what.c_str(), m, "ms");
    what = std::string("key to ") + road + ": median above the design's waits";
    bench::figure(what.c_str(), m - floor_ms, "ms", bench::Bound::at_most, 0.3);
    what = std::string("key to ") + road + ": median above the waits kept in real time";
    bench::note(what.c_str(), m - (floor_ms - 1), "ms");
    std::vector<double> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty())
        std::printf("    %s: %zu keys, floor %.3f ms, min %.3f, 90th %.3f, max %.3f ms\n", road,
                    sorted.size(), floor_ms, sorted.front(), sorted[sorted.size() * 9 / 10],
                    sorted.back());
}

}  // namespace

int main() {
    report("echo (phone entry)", measure(Road::phone_entry), 2 + 2 * kCharMs);
    report("page pause's answer", measure(Road::page_pause), 2 + 2 * kCharMs);
    return bench::exit_code();
}
