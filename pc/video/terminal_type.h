// Whether the terminal database knows a terminal type well enough to draw the screen on it,
// and whether the sysop's terminal can hold a program's full screen.
#pragma once

#include <string>
#include <string_view>

#include "pc/settings/settings.h"

namespace pc::video {

// Why the screen cannot be drawn on a terminal of type term (nullptr: $TERM): it is not in
// the terminal database, or it cannot place the cursor; "" when it can. fd is the terminal's
// descriptor (for its size).
std::string terminal_type_problem(const char* term, int fd);
inline bool terminal_type_usable(const char* term, int fd) {
    return terminal_type_problem(term, fd).empty();
}

// Why the sysop's terminal cannot hold a program that needs its whole 80x25 screen and its
// keyboard: the settings' console is headless, standard input or output is not a terminal,
// its type cannot draw the screen, or it is smaller than 80 columns by 25 rows; "" when it
// can. Looked at before power-up, so a program can refuse to start.
// *terminal_type (when given) is set when the problem is the terminal's type (TERM), which
// the sysop can change: terminal_type_advice says how.
std::string full_screen_problem(const Settings& settings, bool* terminal_type = nullptr);

// What to do about a terminal type that cannot draw the screen: the types that can, and how
// to set one for the command.
std::string terminal_type_advice(std::string_view command);

}  // namespace pc::video
