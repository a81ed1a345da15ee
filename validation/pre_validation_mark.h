// The used line of the pre-validation list marked: "* " put in front of it and every other
// byte of the list as it was (long lines, each line's own line end, what follows a Ctrl-Z);
// and the mark taken back when the validation it was for is not given after all. Both write
// the list through the work file beside it, which then takes the list's place in one step,
// so there is no moment at which a second node or the sysop finds no list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace validation {

// Marks line `used_line` (from 1, as the screening counted it) of the pre-validation list
// as used. Gives the line's text as it read before the mark (as the screening reads a line:
// at most 255 characters), or none when the list has fewer lines and nothing was marked. A
// failure is fatal (its I/O number), the work file removed first.
std::optional<std::string> mark_used_line(std::size_t used_line);

// What taking a mark back came to.
struct MarkTakeBack {
    int io_result = 0;          // the I/O result of the first step that failed, 0 when none
    bool line_changed = false;  // the line no longer reads as marked: it was left as it is
};
// Takes the "* " out of line `used_line` again, by the same copy and replace, when the line
// still reads "* " and `text` (the sysop or another node may have written the list since;
// then the list is left as it is). Never fatal: the door is on its way out when it does this.
MarkTakeBack take_back_mark(std::size_t used_line, std::string_view text);

}  // namespace validation
