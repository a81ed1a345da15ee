// Each figure a benchmark measures, printed beside its limit; the benchmark's exit code says
// whether every figure kept to its limit.
#pragma once

#include <cstdio>

namespace bench {

inline int g_figures_over = 0;

enum class Bound { at_most, at_least };

// Prints "what  value unit  (limit: <= L unit)  ok|OVER".
inline void figure(const char* what, double value, const char* unit, Bound bound, double limit) {
    const bool ok = bound == Bound::at_most ? value <= limit : value >= limit;
    if (!ok) ++g_figures_over;
    std::printf("%-58s %12.4f %-6s (limit %s %g)  %s\n", what, value, unit,
                bound == Bound::at_most ? "<=" : ">=", limit, ok ? "ok" : "OVER");
    std::fflush(stdout);
}

// A figure reported for comparison, without a limit.
inline void note(const char* what, double value, const char* unit) {
    std::printf("%-58s %12.4f %-6s (no limit)\n", what, value, unit);
    std::fflush(stdout);
}

inline int exit_code() { return g_figures_over == 0 ? 0 : 1; }

}  // namespace bench
