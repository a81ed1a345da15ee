// The sysop's status rows, written straight into video memory: rows 1, 2, 24 and 25
// while the door talks to the caller, rows 23 and 24 over the dial screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

inline constexpr std::uint8_t kCallerRowAttr = 31;  // bright white on blue
inline constexpr std::uint8_t kBannerRowAttr = 48;  // black on cyan

// Stores text into consecutive cells from (column, row) on, going on in the next row past
// column 80; nothing is written beyond row 25.
void write_status_text(std::uint8_t column, std::uint8_t row, std::uint8_t attr,
                       std::string_view text);
std::int16_t minutes_left();
void draw_status_lines();
void draw_dial_status_lines();

}  // namespace console
