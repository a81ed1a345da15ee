// The door's start-up sequence: the parameters, the port, the configuration, the log's
// opening lines, the host's status file, the busy file, the caller's record, the validation
// key, the status rows and the opening screen. Every failure ends the door with its reason.
#pragma once

#include <string>

namespace door {

// Runs the start-up sequence on the run's command line; returns once the opening screen
// has been shown.
void start_up();

// A parameter as a decimal number of the given range; 0 when it is not one.
long parse_parameter(const std::string& text, long lowest, long highest);

}  // namespace door
