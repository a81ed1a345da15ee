// The used line of the pre-validation list marked: "* " put in front of it and every other
// byte of the list as it was (long lines, each line's own line end, what follows a Ctrl-Z).
#pragma once

#include <cstddef>

namespace callback {

// Marks line `used_line` (from 1, as the screening counted it) of the pre-validation list
// as used. The marked copy is written to the work file beside the list, which then takes
// the list's place in one step, so there is no moment at which a second node or the sysop
// finds no list. A failure is fatal (its I/O number); a list shorter than that is left as
// it is.
void mark_used_line(std::size_t used_line);

}  // namespace callback
