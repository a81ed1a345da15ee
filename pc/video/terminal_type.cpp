// The terminal type check: the database entry is loaded on its own and freed again, before
// ncurses takes the terminal over (a failed take-over would leave ncurses' memory behind).
#include "pc/video/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "pc/messages/control_bytes.h"

namespace pc::video {

std::string terminal_type_problem(const char* term, int fd) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    const std::string shown = pc::terminal_line(name == nullptr ? "" : name);
    if (shown.empty()) return "no terminal type is set (TERM)";
    int status = 0;
    if (setupterm(name, fd, &status) != OK)
        return "the terminal type \"" + shown + "\" is not in the terminal database";
    TERMINAL* entry = cur_term;
    const char* cup = tigetstr("cup");
    const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(entry);
    if (!usable) return "the terminal type \"" + shown + "\" cannot place the cursor";
    return {};
}

}  // namespace pc::video
