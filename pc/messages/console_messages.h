// Lines for the sysop outside the screen: an error the program logs, a machine setting or
// a port that cannot be used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A line the sysop must be able to read after the program has ended. It goes to standard
// error at once, unless standard error is the terminal the sysop's screen is drawn on:
// there it would be lost under the screen, so it is kept and printed as soon as the
// terminal is given back (below the program's final screen).
void console_message(std::string_view text);
// The messages kept that way, taken and no longer kept (the console prints them itself when
// it gives the terminal back, by releasing the hold).
std::vector<std::string> take_console_messages();
// Whether messages are kept for the end of the program.
bool console_messages_held();
void set_console_messages_held(bool held);

}  // namespace pc

namespace pc::messages {

// Power-up: nothing kept; messages are held when the console is the sysop's terminal and
// standard error shows on it.
void power_up(bool tty_console);

}  // namespace pc::messages
