// The machine's settings: what the virtual PC is built with at power-up (its drives, what
// its COM ports are wired to, the console, the video adapter, the clock).
#pragma once

#include <array>
#include <map>
#include <string>

#include "pc/clock/clock.h"

namespace pc {

enum class ConsoleKind { tty, headless };
// Where a headless console's final screen goes when the machine powers down: nowhere (so a
// BBS that logs the program's standard error gets its messages alone), or to standard error
// or output. A console on the sysop's terminal leaves its final screen there.
enum class FinalScreen { none, standard_error, standard_output };
enum class VideoKind { color, mono };

struct Settings {
    std::map<char, std::string> drives;  // 'C' -> host directory; empty: C: is "/"
    std::array<std::string, 4> com;      // COM1..COM4 wiring ("" = no UART)
    ConsoleKind console = ConsoleKind::headless;
    VideoKind video = VideoKind::color;
    FinalScreen final_screen = FinalScreen::none;
    std::string screen_dump;  // file for the final screen, "" = none
    // A host file that gets the exit code as the DOS batch line "SET QUORIX=N" at every
    // end, for hosts that cannot take an exit code back (a DOS emulator's host-exec); ""
    // = none.
    std::string result_file;
    // A host directory that gets the call record of the run (pc/record/record.h); "" =
    // none.
    std::string record_dir;
    bool virtual_clock = false;  // tests: time advances without sleeping
    DateTime virtual_start;      // the virtual clock's date and time at power-up
};

}  // namespace pc
