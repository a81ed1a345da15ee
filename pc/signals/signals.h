// The signals that end the process: SIGINT, SIGTERM and SIGHUP end the program through the
// exit road with 255, where the program next waits (or reads a file); signals that come
// within kSameRequestMs of the first are the same request, and one that comes later while
// the first is still acted on leaves at once (killing a program DOS Exec waits for). A crash
// (SIGABRT, SIGSEGV, ...) puts the sysop's terminal back and dies of the same signal. Both leave
// the exit code in the result file. A write past the file-size limit (SIGXFSZ) ends nothing:
// the write fails, as on a full disk.
#pragma once

#include <string>

namespace pc {

// An async-signal-safe function that puts the sysop's terminal back as it was; used when
// the process must leave without the exit road (a crash, a second signal).
void set_emergency_restore(void (*restore)());

// The signal that ended the program (its exit code is then 255), as its name: "SIGTERM",
// "SIGHUP" or "SIGINT"; "" when no signal ended it.
std::string ending_signal();

}  // namespace pc

namespace pc::signals {

// Signals within this time of the first are one request to stop.
inline constexpr long kSameRequestMs = 1000;

// The child program DOS Exec waits for (0: none), so that leaving at once takes it along.
void set_child_program(int pid);

// Power-up: the handlers installed (and the wake-up descriptor opened, once), no signal
// acted on yet.
void power_up();

// Whether a signal that ends the program has come and has not been acted on yet.
bool pending();

// Acts on a pending signal: the program takes the exit road with 255 (unless it is on it
// already). Nothing happens without one.
void act_on_pending();

// A descriptor that polls readable when a signal comes, so a wait wakes for it; -1 when
// there is none. drain_wake_fd() takes what it holds.
int wake_fd();
void drain_wake_fd();

}  // namespace pc::signals
