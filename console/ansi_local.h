// The local ANSI interpreter: renders the colour and cursor sequences meant for the
// caller's terminal on the sysop's text window as well. It never sends anything.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The attribute that a reset (ESC [ 0 m, ESC [ 2 J) restores: bright white on black.
inline constexpr std::uint8_t default_text_attr = 15;

// Takes one byte of the stream: collects it into an escape sequence, acts on a complete
// one, or draws it as text.
void ansi_write_local(std::uint8_t ch);

// A parameter text as a decimal number; 0 when it is empty or not entirely digits.
std::int16_t ansi_param_value(std::string_view text);

}  // namespace console
