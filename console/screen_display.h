// The sysop's screen files (.MSG plain, .CLR with ANSI colour) and the field macros of
// their lines, which the letter templates use as well.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Shows base + ".CLR" (with ANSI) or base + ".MSG"; a missing screen is skipped.
void display_screen(std::string_view base);

// Where a line with its macros replaced goes: to the caller (the records' values as they
// are stored), or into a text file, where a control byte of a value (a Ctrl-Z or a CR in a
// caller's name) would end or cut the file for its reader, so each shows as '?'. The
// line's own bytes, the sysop's, stay as they are either way.
enum class MacroValues { as_stored, for_text_file };

// The line with its macros replaced and an LF appended. A Ctrl-P pauses and an FF sends a
// form feed at the moment of substitution.
std::string substitute_codes(std::string_view line, MacroValues values = MacroValues::as_stored);

// The first letter of every word upper case, the other letters and digits lower case.
std::string proper_case(std::string_view text);

}  // namespace console
