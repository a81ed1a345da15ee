// The door's small text routines: numbers, the date and time in the door's fixed formats,
// filling and centring for fixed-width lines, and the existence test for files.
//
// Texts are strings of at most 255 characters, as everywhere in the door: every result
// longer than that is cut to 255.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

inline constexpr std::size_t kMaxText = 255;

// Decimal, with a minus sign for negatives and no fill characters.
// The letter in upper case, as the door's texts compare letters: a to z only, every other
// byte as it is.
constexpr char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// The text with every letter a to z in upper case.
std::string upper_text(std::string_view text);

std::string number_text(std::int32_t n);
// Decimal, with a "0" in front when that is one character long: 7 gives 07, -5 gives -5.
std::string two_digits(std::int16_t n);
// The DOS clock's time of day as hh:mm:ss, 24-hour clock.
std::string time_text();
// Today's date. A format beginning with S or s gives the short form mm/dd/yy, the separator
// being the format's second character ("/" when it has none) and the year counted from 1900
// (the year 2000 gives 100). Any other format gives the long form: March 07, 1992.
std::string date_text(std::string_view format);
// The text followed (pad_right) or preceded (pad_left) by blanks up to the width; a text at
// least as long as the width comes back unchanged.
std::string pad_right(std::string_view text, std::uint8_t width);
std::string pad_left(std::string_view text, std::uint8_t width);
// The text over a field of `width` fill characters, starting (width - length) div 2 from the
// left; a text at least as long as the width comes back unchanged.
std::string center_text(std::string_view text, char fill, std::uint8_t width);
// The text without any occurrence of the character.
std::string strip_char(char c, std::string_view text);
// The part of a DOS path after its last backslash (the whole path when it has none).
std::string path_file_name(std::string_view path);
// The path without that file name, its trailing backslash kept (the path unchanged when it
// holds no backslash).
std::string path_directory(std::string_view path);
// Whether a DOS find-first with attribute mask 3Fh finds the name (directories and wildcard
// names included). The search's DOS error stays as the last DOS error.
bool file_exists(std::string_view name);

}  // namespace records

namespace pc::dos {
class TextFile;
}

namespace records {

// The next line of a text file the sysop provides (a list, a screen, a letter template),
// open for reading, into *line; false at the file's end. CR LF, LF alone and CR alone each
// end a line, whatever system the sysop wrote it on (pc::dos::LineEnds::any). A failed end
// test or read is a fatal I/O failure (its I/O number).
bool next_line(pc::dos::TextFile& file, std::string& line);

}  // namespace records
