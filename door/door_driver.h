// The door's main program: the start-up sequence, then the phases of the call.
#pragma once

#include <string>
#include <vector>

namespace door {

// The command-line parameters as the host passed them (without the program name).
inline std::vector<std::string> command_line;

// Runs the door for one caller; every end goes through terminate.
void door_main();

// A parameter as a decimal number of the given range; 0 when it is not one.
long parse_parameter(const std::string& text, long lowest, long highest);

}  // namespace door
