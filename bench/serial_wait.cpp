// CPU time of a program that waits 10 s for a byte that never comes, on each kind of
// line, with the door's input loop (idle_ms) and, for comparison, with a pass every
// millisecond (delay_ms).
#include <benchmark/benchmark.h>

#include "bench/serial_lines.h"
#include "pc/scheduler/scheduler.h"

namespace {

void WaitForByte(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool idle = state.range(1) != 0;
    state.SetLabel(std::string(bench::kind_name(kind)) + (idle ? " idle_ms" : " delay_ms"));
    bench::WiredPort port(kind, 2400);
    double cpu_us = 0, wall_us = 0;
    for (auto _ : state) {
        const double cpu0 = bench::thread_cpu_us();
        const pc::Micros start = pc::now_us(), end = start + 10'000'000;
        while (!serial::com_rx_waiting() && pc::now_us() < end) {
            if (idle)
                pc::idle_ms(1);
            else
                pc::delay_ms(1);
        }
        cpu_us += bench::thread_cpu_us() - cpu0;
        wall_us += static_cast<double>(pc::now_us() - start);
    }
    state.counters["cpu_ms"] = cpu_us / 1000;
    state.counters["cpu_percent"] = 100 * cpu_us / wall_us;
}

BENCHMARK(WaitForByte)
    ->ArgsProduct({{bench::kSim, bench::kTty, bench::kRfc2217}, {1}})
    ->Args({bench::kSim, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
