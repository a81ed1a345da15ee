// The door's one exit handler: an exit procedure on the machine's exit road that logs the
// end, removes the busy file, drops the line or hands the caller back, whatever ended the
// door (a termination reason, a fatal I/O failure, a signal).
#pragma once

namespace door {

// Puts the exit handler on the machine's exit road, on top of the serial driver's step.
void install_exit_handler();

}  // namespace door
