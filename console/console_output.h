// Output to both sides at once: the sysop's local screen and the caller's terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

inline constexpr std::uint8_t kBel = 7;
inline constexpr std::uint8_t kBs = 8;
inline constexpr std::uint8_t kLf = 10;
inline constexpr std::uint8_t kFf = 12;
inline constexpr std::uint8_t kCr = 13;
inline constexpr std::uint8_t kEsc = 27;

// One byte: a millisecond's wait, the local screen (through the ANSI interpreter when the
// caller uses ANSI), then the caller, unless in local mode.
void send_char(std::uint8_t ch);
void send_string(std::string_view text);
// Ends the line on both sides, with the page pause every 22nd time.
void send_newline();
// "Press any Key to Continue", a key from either side, and the prompt blanked again.
void press_any_key();

// The local cursor's shape (BIOS video service 01h).
void set_cursor_shape(std::uint8_t start_line, std::uint8_t end_line);
void cursor_normal();
void cursor_hidden();

// Texts for the sysop alone, written to the local text window.
void local_write(std::string_view text);
void local_writeln(std::string_view text = {});

}  // namespace console
