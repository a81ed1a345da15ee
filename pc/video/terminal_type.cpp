// The terminal type check: the database entry is loaded on its own and freed again, before
// ncurses takes the terminal over (a failed take-over would leave ncurses' memory behind).
#include "pc/video/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace pc::video {

bool terminal_type_usable(const char* term, int fd) {
    int status = 0;
    if (setupterm(term, fd, &status) != OK) return false;
    TERMINAL* entry = cur_term;
    const char* cup = tigetstr("cup");
    const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(entry);
    return usable;
}

}  // namespace pc::video
