// Whether the terminal database knows a terminal type well enough to draw the screen on it.
#pragma once

namespace pc::video {

// True when term (nullptr: $TERM) is in the terminal database and can place the cursor.
// fd is the terminal's descriptor (for its size).
bool terminal_type_usable(const char* term, int fd);

}  // namespace pc::video
