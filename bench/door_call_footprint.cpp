// The door program's footprint: the peak memory of a whole call (the built quorix10 on a
// sample BBS written by mkbbs, the modem simulator as the caller's modem: the callback,
// the password, validation), and the time from spawning it to the first byte of its opening
// screen at the caller's end, against a trivial client measured in the same run, with the
// same harness and the same server.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/door_process.h"
#include "tests/e2e/serial_peer.h"

namespace {

using bench::spawn;
using bench::wait_for;

std::string write_tree() { return bench::write_sample_tree(MKBBS_PROGRAM); }

std::vector<std::string> door_env(const std::string& dir, const std::string& com2) {
    return {"QUORIX_DRIVE_C=" + dir + "/c", "QUORIX_COM2=" + com2, "QUORIX_CONSOLE=headless"};
}

// The peak resident memory of one whole call, in MB; the door's exit code in *code.
double whole_call_peak_mb(int* code) {
    const std::string dir = write_tree();
    const std::string script = dir + "/caller.sim";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(
        "timeout 60\n"
        "dial \"123-4567\" \"CONNECT 2400\"\n"
        "dial-delay 2500\n"
        "expect \"? (Y/N) \" send \"Y\"\n"
        "expect \"Continue ? (Y/N) \" send \"Y\"\n"
        "expect \"Press any Key to Continue\" send \" \"\n"
        "expect \"Enter Your Password : \" send \"SECRET\\r\"\n"
        "expect \"Returning you to\"\n",
        f);
    std::fclose(f);
    const pid_t sim = spawn({MODEMSIM_PROGRAM, "--port", "0", "--port-file", dir + "/port", "--log",
                             dir + "/modem.log", "--script", script},
                            {}, "");
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
        usleep(10'000);
        if (FILE* p = std::fopen((dir + "/port").c_str(), "r")) {
            char buf[32] = {};
            if (std::fgets(buf, sizeof buf, p) != nullptr) port = buf;
            std::fclose(p);
        }
    }
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    const pid_t door = spawn({QUORIX10_PROGRAM, "115200", "45", "123", "0", "2"},
                             door_env(dir, "rfc2217:127.0.0.1:" + port), dir + "/c/DOOR");
    rusage u{};
    *code = wait_for(door, &u);
    rusage s{};
    wait_for(sim, &s);
    return static_cast<double>(u.ru_maxrss) / 1024;
}

// Milliseconds from fork to the first data byte at the server.
double first_byte_ms(bool door, const std::string& dir) {
    e2e::SerialPeer peer;
    const auto start = e2e::SerialPeer::now_us();
    const pid_t pid = door ? spawn({QUORIX10_PROGRAM, "115200", "45", "123", "0", "2"},
                                   door_env(dir, peer.setting()), dir + "/c/DOOR")
                           : spawn({TRIVIAL_CLIENT_PROGRAM, std::to_string(peer.port())}, {}, "");
    double ms = -1;
    if (peer.accept_client(5000) && peer.wait_for_size(1, 5000))
        ms = static_cast<double>(peer.arrival(0) - start) / 1000;
    kill(pid, SIGKILL);
    rusage u{};
    wait_for(pid, &u);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    int code = -1;
    const double peak = whole_call_peak_mb(&code);
    bench::figure("whole call (validated, exit 0): peak memory", peak, "MB", bench::Bound::at_most,
                  6);
    if (code != 0) std::printf("    the call ended with %d, not 0\n", code);
    const std::string dir = write_tree();
    std::vector<double> door_ms, client_ms;
    for (int i = 0; i < 15; ++i) {
        // The door's busy file and log from the run before go, so every start is alike.
        unlink((dir + "/c/DOOR/QRIXNODE.BSY").c_str());
        door_ms.push_back(first_byte_ms(true, dir));
        client_ms.push_back(first_byte_ms(false, dir));
    }
    const double d = median(door_ms), c = median(client_ms);
    bench::note("spawn to first byte: the door (median of 15)", d, "ms");
    bench::note("spawn to first byte: a trivial client (median of 15)", c, "ms");
    bench::figure("spawn to first byte: the door over the trivial client", d / c, "x",
                  bench::Bound::at_most, 2.5);
    return bench::exit_code() == 0 && code == 0 ? 0 : 1;
}
