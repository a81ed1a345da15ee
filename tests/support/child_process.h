// Runs a function in a forked child, as a fresh start of a program would, and collects
// how it ended: its exit code (or the signal that killed it) and what it wrote to stdout
// and stderr; and starts a program in a forked child.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ChildResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// The child runs fn; if fn returns, the child exits with 0. Output is captured through
// pipes. The parent kills the child once it has used cpu_seconds of processor time (a run
// that spins), however loaded the machine is, or after ten times that in real time (one that
// waits without end, run outside ctest, whose TIMEOUT ends the whole test before then).
ChildResult run_in_child(const std::function<void()>& fn, int cpu_seconds = 60);

// In a forked child: replaces the process with the program argv[0] names, the rest of argv
// its arguments; exits with 127 when the program cannot be started.
[[noreturn]] void exec_program(const std::vector<std::string>& argv);

}  // namespace testing_support
