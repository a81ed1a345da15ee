// The character set of the sysop's terminal, as the locale names it (LC_ALL, LC_CTYPE,
// LANG): the screen's glyphs and the keys' characters are in it.
#pragma once

#include <string>

namespace pc::video {

struct TerminalCodeset {
    std::string name;  // as the C library names it: "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"
    bool utf8 = false;
    // The LC_CTYPE locale the screen runs in: the sysop's own (""), or, when the locale
    // named is not installed, C.UTF-8 or C by what its name says of its codeset.
    std::string locale;
};

// Read from the environment without changing the program's locale.
TerminalCodeset terminal_codeset();

}  // namespace pc::video
