// The door's main program: the presets of the run, the start-up sequence, then the phases
// of the call in their order. Nothing in the house includes this; the program and the
// tests that run the whole door do.
#pragma once

namespace driver {

// Runs the door for one caller on the run's command line; every end goes through
// session::terminate and the exit handler.
void door_main();

// The door's first steps before its start-up sequence: the exit handler on top of the
// serial driver's exit step, the last DOS error reset, the local screen cleared, the BBS's
// name and the log file preset for an end before they are read, the door's directory, the
// text window of rows 3 to 23.
void prepare_run();

}  // namespace driver
