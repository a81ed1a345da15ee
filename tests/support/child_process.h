// Runs a function in a forked child, as a fresh start of a program would, and collects
// how it ended: its exit code (or the signal that killed it) and what it wrote to stdout
// and stderr.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct ChildResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// The child runs fn; if fn returns, the child exits with 0. Output is captured through
// pipes; the parent waits at most timeout_seconds and then kills the child.
ChildResult run_in_child(const std::function<void()>& fn, int timeout_seconds = 60);

}  // namespace testing_support
