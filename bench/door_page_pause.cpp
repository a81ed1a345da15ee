// CPU time of the door waiting at its page pause ("Press any Key to Continue") for 10 s on
// an rfc2217 line to the modem simulator, whose caller presses a key after 10 s.
#include <benchmark/benchmark.h>

#include "bench/serial_lines.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "session/run.h"

namespace {

void DoorWaitsAtThePagePause(benchmark::State& state) {
    sim::CallScript script;
    std::string error;
    if (!sim::parse_call_script("timeout 60\nexpect \"Continue\"\nwait 10000\nsend \"x\"\n",
                                &script, &error))
        std::abort();
    bench::WiredPort port(bench::kRfc2217, 2400, std::move(script));
    pc::crt::window(1, 3, 80, 23);
    session::run.config = records::ConfigRecord::defaults();
    session::run.time_left_minutes = 45;
    session::run.inactivity_limit = 180;
    session::run.door_start_time = console::now_seconds();
    double cpu_us = 0, wall_us = 0;
    for (auto _ : state) {
        const double cpu0 = bench::thread_cpu_us();
        const pc::Micros start = pc::now_us();
        console::press_any_key();
        cpu_us += bench::thread_cpu_us() - cpu0;
        wall_us += static_cast<double>(pc::now_us() - start);
    }
    state.counters["wait_s"] = wall_us / 1e6;
    state.counters["cpu_ms"] = cpu_us / 1000;
    state.counters["cpu_percent"] = 100 * cpu_us / wall_us;
}

BENCHMARK(DoorWaitsAtThePagePause)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
