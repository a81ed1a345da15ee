// The text screen: 80x25 cells of character and attribute in the adapter's video memory,
// and what shows it: the renderer on the sysop's terminal, or nothing (headless).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/settings/settings.h"
#include "pc/speaker/speaker.h"

namespace pc::video {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kScreenBytes = kColumns * kRows * 2;

// The visible screen's cells: B800h, or B000h on a monochrome adapter (video mode 7).
std::uint8_t* screen_cells();
std::uint8_t cell_char(int column, int row);  // 1-based
std::uint8_t cell_attr(int column, int row);

// The Unicode character for a code page 437 byte (0 draws as a blank).
char32_t cp437_to_unicode(std::uint8_t ch);
std::string cp437_to_utf8(std::uint8_t ch);
// A printable ASCII character that stands in for the byte's glyph on a terminal without
// Unicode (ASCII stands for itself).
char cp437_to_ascii(std::uint8_t ch);
// For a box or block character, the VT100 line-drawing letter of its nearest line drawing
// (ncurses' ACS_VLINE is NCURSES_ACS('x')); '\0' for the others.
char cp437_line_drawing(std::uint8_t ch);
// The code page 437 byte that shows a Unicode character, if any (a blank for U+0020).
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// The screen as 25 lines of UTF-8 text, each ending in "\n", trailing blanks kept.
std::string screen_text();
// The screen's rows as a terminal should keep them: trailing blanks and blank rows at the
// end left out; in UTF-8, or for a terminal without it in ASCII stand-ins.
std::string final_screen_rows(bool utf8);

// The speaker, which the sysop's terminal sounds beside the screen: a bell, and a tone on
// and off (a tone shows as one bell on a terminal). It has a room of its own below the
// BIOS, whose keyboard beeps on a full buffer.
using speaker::bell;
using speaker::bell_count;  // bells sounded since power-up
using speaker::tone;
using speaker::tone_off;

// Power-up of the console: a blank screen, an empty keyboard buffer, the speaker silent,
// the renderer on the sysop's terminal (or none when headless) and the final screen dump.
void power_up(const Settings& settings);

}  // namespace pc::video
