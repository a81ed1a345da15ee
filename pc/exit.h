// The one road out of a program: the chain of exit steps, terminate, fatal I/O ends and
// the signals that end the process.
//
// Exit steps run once each, newest first, when the program ends for whatever reason. A
// step that ends the program itself (a fatal failure inside a step) stops only that step:
// the steps installed before it still run and the process exits with the newer code.
// After the last step the machine shuts down (the sysop's terminal is restored), then a
// fatal I/O end writes its one-line report, then the process exits.
#pragma once

#include <string>

namespace pc {

using ExitStep = void (*)();

// Puts a step on top of the chain; the step installed before it runs after it.
void add_exit_step(ExitStep step);

// Ends the program with the exit code (0 to 255).
[[noreturn]] void terminate(int code);

// The exit code of the end in progress (the code given to terminate, or the I/O error
// number of a fatal I/O end); 0 while the program runs.
int exit_code();

// True while the exit road runs.
bool terminating();

// The signal that ended the program (its exit code is then 255), as its name: "SIGTERM",
// "SIGHUP" or "SIGINT"; "" when no signal ended it.
std::string ending_signal();

// Ends the program because a file operation marked fatal failed; the I/O error number
// becomes the exit code and a one-line report names it on the local console.
[[noreturn]] void fatal_io(int io_error);

// For calls marked fatal: does nothing for 0, else fatal_io.
inline void io_check(int io_result) {
    if (io_result != 0) fatal_io(io_result);
}

// The text of a run-time I/O error number ("disk write error" for 101).
std::string io_error_text(int io_error);

}  // namespace pc
