// Bytes per second through com_write at 115200 bit/s (the UART's pace is 11520
// characters a second), on each kind of line, and the CPU time they cost.
#include <benchmark/benchmark.h>

#include "bench/serial_lines.h"
#include "pc/scheduler/scheduler.h"

namespace {

void WriteAt115200(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    state.SetLabel(bench::kind_name(kind));
    bench::WiredPort port(kind, 115200);
    constexpr int kBytes = 23040;  // two seconds at the line's pace
    double cpu_us = 0, wall_us = 0;
    for (auto _ : state) {
        const double cpu0 = bench::thread_cpu_us();
        const pc::Micros start = pc::now_us();
        for (int i = 0; i < kBytes; ++i) {
            serial::com_write(static_cast<std::uint8_t>('0' + i % 64));
            if ((i & 255) == 0) port.drain();
        }
        // Until the shift register is empty, looked for each millisecond (its going empty
        // is not an event that ends an idle wait).
        while (!serial::com_tx_has_room() || pc::inp(0x2F8 + 5) != 0x60) pc::delay_ms(1);
        wall_us += static_cast<double>(pc::now_us() - start);
        cpu_us += bench::thread_cpu_us() - cpu0;
        port.drain();
    }
    const double bytes = static_cast<double>(kBytes) * static_cast<double>(state.iterations());
    state.counters["bytes_per_s"] = bytes / (wall_us / 1e6);
    state.counters["cpu_percent"] = 100 * cpu_us / wall_us;
}

BENCHMARK(WriteAt115200)
    ->Arg(bench::kSim)
    ->Arg(bench::kTty)
    ->Arg(bench::kRfc2217)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
