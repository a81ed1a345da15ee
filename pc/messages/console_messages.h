// Lines for the sysop outside the screen: an error the program logs, a machine setting or
// a port that cannot be used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A line the sysop must be able to read after the program has ended. It goes to standard
// error at once, unless standard error is the terminal the sysop's screen is drawn on:
// there it would be lost under the screen, so it is kept and printed as soon as the
// terminal is given back (below the program's final screen). Control bytes in it are shown
// (terminal_line).
void console_message(std::string_view text);
// A copy of a log's line for the sysop ("Quorix.Err: ..."), as console_message, broken
// between words to fit 80 columns, its continuation lines indented by two blanks: the log
// keeps the line as it is, the terminal shows it whole.
void log_line_message(std::string_view text);
// One of the program's own messages to the sysop, as console_message: it starts with the
// program's name ("quorix10: "), and a line longer than 80 columns is broken between words,
// its continuation lines indented by two blanks.
void program_message(std::string_view text);

// The name the program's own messages start with ("quorix10: ..."); quorix10 unless the
// program sets another before it boots the machine.
void set_program_name(std::string_view name);
const std::string& program_name();
// text as one of the program's own messages: "quorix10: " + text.
std::string program_line(std::string_view text);

// text broken between words into lines of at most width columns, continuation lines
// indented by indent blanks; a word longer than a line (a long path) is broken after its
// slashes or backslashes, and a piece of it still longer stands alone on its line. Lines
// are joined with LF, with none at the end.
std::string wrap_columns(std::string_view text, std::size_t width = 80, std::size_t indent = 2);
// The same into out, at most room bytes, allocating nothing (for a signal handler's
// message); the bytes written.
std::size_t wrap_columns_to(std::string_view text, char* out, std::size_t room,
                            std::size_t width = 80, std::size_t indent = 2);
// The messages kept that way, as they are to show, taken and no longer kept (the console prints
// them itself when it gives the terminal back, by releasing the hold).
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
