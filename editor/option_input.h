// The input rules of the editor's prompts: one key, a number, the time-out line, and the
// texts a field starts with and ends as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// The menu: the next character whose upper-case form is ESC or a letter A to Z. Keys come
// one character at a time as the console delivers them, so an extended key's 0 is passed
// over and its scan code then counts as the character with that code.
char read_menu_key();

// One key, any, upper-cased: an extended key gives its 0 (its scan code goes on to the
// menu).
char read_any_key();

// The position in `keys` of the first key typed whose upper-case form is one of them;
// other keys are passed over, ESC included.
std::size_t read_choice(std::string_view keys);

// A number typed on lines: the first word of non-blank characters of a line, the rest of
// the line ignored. Lines of nothing but blanks, and lines whose first word is not a
// decimal integer, are passed over: the editor waits for the next line.
std::uint8_t read_number();

// The time-out in minutes: one line as a decimal integer (leading blanks and a sign
// allowed, nothing after the digits), 3 when it is none.
std::uint8_t read_timeout_minutes();

// A decimal integer with an optional sign and nothing else, as its low 8 bits (300 gives
// 44, -1 gives 255); none for any other text.
std::optional<std::uint8_t> integer_low_byte(std::string_view text);

// A path field's initial text: upper-cased (records::upper_text, as every other field's),
// without its trailing backslashes.
std::string path_text(std::string_view text);

// A screen file's base name: cut to 8 characters, then to the part before the first ".".
std::string screen_name(std::string_view text);

}  // namespace editor
