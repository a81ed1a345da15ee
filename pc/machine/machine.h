// The virtual PC as a whole: its settings from the environment, its power-up, and the run
// of a program on it.
//
// The machine's parts are rooms of their own, each with its header: the clock
// (pc/clock), the devices and their power-down (pc/devices), the waits (pc/scheduler),
// the exit road and the result file (pc/exit), the signals (pc/signals), the console
// messages (pc/messages), DOS Exec's wait for a child (pc/child_wait).
#pragma once

#include <functional>

#include "pc/settings/settings.h"

namespace pc {

// What the machine is set up for.
enum class SettingsFor {
    program,  // a program's run
    // A rehearsal, which changes nothing and reports in plain lines: no result file, no
    // sysop's screen and no screen dump, and the COM ports' values kept as they are for the
    // rehearsal to judge (the machine that runs it is given none: no line is opened).
    rehearsal,
};

// The settings from QUORIX_* environment variables. Writes a message to stderr and
// exits with 255 for a setting it cannot use (a COM port's only for a program).
Settings settings_from_environment(SettingsFor use = SettingsFor::program);

// Power-up: sets up memory, the BIOS data area, the drives, the UARTs and their lines,
// the console, signal handling and the exit road. Called once, before the program runs.
void boot(const Settings& settings);
const Settings& settings();
bool booted();

// Runs the program's main routine (a function, or a routine holding what it was asked to
// do); a return from it ends the program with code 0.
[[noreturn]] void run_program(const std::function<void()>& program);

}  // namespace pc
