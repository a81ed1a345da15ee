// The door's main program: the presets of the run, the start-up sequence, then the phases
// of the call in their order. Nothing in the house includes this; the program and the
// tests that run the whole door do.
#pragma once

namespace driver {

// Runs the door for one caller on the run's command line; every end goes through
// session::terminate and the exit handler.
void door_main();

}  // namespace driver
