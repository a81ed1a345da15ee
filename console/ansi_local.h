// The local ANSI interpreter: renders the colour and cursor sequences meant for the
// caller's terminal on the sysop's text window as well. It never sends anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The interpreter's state: the sequence collected so far and what earlier sequences set. It
// is the console's own value, fresh at the start of every run (session::PartState).
struct AnsiState {
    std::string sequence;  // ESC, "[" and the parameters collected so far (at most 40)
    bool in_quote = false;
    std::uint8_t bold_offset = 0;  // 0 or 8, added to later foreground colours
    int saved_x = 1;
    int saved_y = 1;
};
AnsiState& ansi_state();

// The attribute that a reset (ESC [ 0 m, ESC [ 2 J) restores: bright white on black.
inline constexpr std::uint8_t default_text_attr = 15;

// Takes one byte of the stream: collects it into an escape sequence, acts on a complete
// one, or draws it as text.
void ansi_write_local(std::uint8_t ch);

// A parameter text as a decimal number; 0 when it is empty or not entirely digits.
std::int16_t ansi_param_value(std::string_view text);

}  // namespace console
