// Text from outside (a host record, the caller, a setting) on its way into a text file or
// onto a terminal: a control byte in it would act there instead of showing. A Ctrl-Z ends
// a DOS text file for every later reader, a CR or LF cuts its line, and ESC, BEL or, on a
// terminal that takes 8-bit controls, 9Bh (CSI) steer the terminal. Each form below shows
// such a byte and leaves every other byte as it is.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The text as a line of a text file takes it: each control byte (00h to 1Fh, 7Fh) becomes
// '?', one byte for one, so the columns and the cuts of a line stay where they are; the
// code page's letters and box characters (80h to FFh) stay.
std::string text_file_line(std::string_view text);

// The text as standard error, standard output or the sysop's terminal shows it: each
// control byte and each of 80h to 9Fh (the terminals' 8-bit controls) as \x and two hex
// digits ("\x1B" for ESC); everything else as it is.
std::string terminal_line(std::string_view text);

// Bytes of no known text (what a device sent, at any rate): printable ASCII as it is, every
// other byte as \x and two hex digits, so that no byte is taken for a character of the
// terminal's codeset.
std::string ascii_line(std::string_view text);

}  // namespace pc
