// Programs the caller runs: the script's `run "COMMAND"` statement. Once the caller's steps
// before it are done, the command (run by /bin/sh -c, in modemsim's directory) has the
// caller's side of the call: what the door sends is its standard input, and what it writes
// to its standard output the caller sends, until it ends. The steps after it then go on
// with the caller on line as before. So a file transfer program (lrzsz's rz, say) can take
// the caller's part of a download.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/call_script.h"

namespace modemsim {

struct CallerProgram {
    std::size_t after_steps = 0;  // how many of the caller's steps come before it
    std::string command;
    std::string origin;  // where the script has it: "caller.sim line 7"
};

// Reads script text as sim::parse_call_script does, adding the run statements to
// *programs; false with "line N: ..." in *error.
bool parse_script(std::string_view text, sim::CallScript* script,
                  std::vector<CallerProgram>* programs, std::string* error,
                  std::string_view source = {});

// The run statement as the script writes it, after its origin: line 7: run "rz -y".
std::string describe(const CallerProgram& program);

}  // namespace modemsim
