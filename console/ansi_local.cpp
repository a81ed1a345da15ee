#include "console/ansi_local.h"

#include <algorithm>
#include <string>

#include "console/console_output.h"
#include "pc/crt/crt.h"
#include "pc/memory/memory.h"
#include "pc/video/cell_writer.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace console {

namespace {

session::PartState<AnsiState> g_ansi;

constexpr std::size_t kMaxSequence = 40;

// ANSI colour 0-7 (black, red, green, yellow, blue, magenta, cyan, white) as a PC colour.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append(std::uint8_t ch) {
    if (g_ansi->sequence.size() < kMaxSequence) g_ansi->sequence += static_cast<char>(ch);
}

int window_width() {
    const auto w = pc::crt::current_window();
    return w.right - w.left + 1;
}
int window_height() {
    const auto w = pc::crt::current_window();
    return w.bottom - w.top + 1;
}

// Blanks window columns 1..through of window row y in the current attribute.
void blank_row_start(int y, int through) {
    const auto w = pc::crt::current_window();
    pc::video::fill_cells(pc::text_segment(), pc::video::cell_offset(w.left, w.top + y - 1),
                          through, ' ', pc::crt::text_attr());
}

// The count of a cursor or line sequence: 1 without parameters, else their value.
int count_of(std::string_view params) { return params.empty() ? 1 : ansi_param_value(params); }

// A row or column parameter of a position: missing, empty, zero or not a number is 1.
int position_of(std::string_view text) {
    const int v = ansi_param_value(text);
    return v > 0 ? v : 1;
}

void step_cursor(int n, int dx, int dy) {
    for (int i = 0; i < n; ++i) {
        const int x = pc::crt::wherex() + dx;
        const int y = pc::crt::wherey() + dy;
        if (x >= 1 && x <= window_width() && y >= 1 && y <= window_height()) pc::crt::gotoxy(x, y);
    }
}

void move_to(std::string_view params) {
    if (params.empty()) {
        pc::crt::gotoxy(1, 1);
        return;
    }
    const std::size_t semi = params.find(';');
    const std::string_view row = params.substr(0, semi);
    const std::string_view col =
        semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
    pc::crt::gotoxy(position_of(col), position_of(row));  // ignored outside the window
}

void erase(std::string_view params) {
    const int x = pc::crt::wherex();
    const int y = pc::crt::wherey();
    if (params.empty()) {
        pc::crt::clreol();
        for (int r = y + 1; r <= window_height(); ++r) {
            pc::crt::gotoxy(1, r);
            pc::crt::clreol();
        }
        pc::crt::gotoxy(x, y);
    } else if (params.front() == '2') {
        pc::crt::clrscr();
        pc::crt::set_text_attr(default_text_attr);
    } else if (params.front() == '1') {
        for (int r = 1; r < y; ++r) {
            pc::crt::gotoxy(1, r);
            pc::crt::clreol();
        }
        blank_row_start(y, x);
        pc::crt::gotoxy(x, y);
    }
}

void set_rendition(std::string_view params) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = params.find(';', start);
        const int code = ansi_param_value(params.substr(start, semi - start));
        if (code == 0) {
            pc::crt::set_text_attr(default_text_attr);
            g_ansi->bold_offset = 0;
        } else if (code == 1) {
            g_ansi->bold_offset = 8;
        } else if (code == 5) {
            pc::crt::set_text_attr(pc::crt::text_attr() | 0x80);
        } else if (code == 7) {
            pc::crt::text_color(0);
            pc::crt::text_background(7);
        } else if (code >= 30 && code <= 37) {
            pc::crt::text_color(
                static_cast<std::uint8_t>(g_ansi->bold_offset + kPcColour[code - 30]));
        } else if (code >= 40 && code <= 47) {
            pc::crt::text_background(kPcColour[code - 40]);
        }
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
}

// Acts on a final byte; false when the byte is no final letter of a known sequence.
bool act(std::uint8_t ch, std::string_view params) {
    switch (ch) {
        case 'A': step_cursor(count_of(params), 0, -1); return true;
        case 'B': step_cursor(count_of(params), 0, 1); return true;
        case 'C': step_cursor(count_of(params), 1, 0); return true;
        case 'D': step_cursor(count_of(params), -1, 0); return true;
        case 'H':
        case 'f': move_to(params); return true;
        case 'J': erase(params); return true;
        case 'K': pc::crt::clreol(); return true;
        // More rows than the window has blank the rest of it, as the window's height does;
        // a count up to 32767 is not worked through row by row.
        case 'L':
            for (int i = std::min(count_of(params), window_height()); i > 0; --i)
                pc::crt::insline();
            return true;
        case 'M':
            for (int i = std::min(count_of(params), window_height()); i > 0; --i)
                pc::crt::delline();
            return true;
        case 'm': set_rendition(params); return true;
        case 'n':
            pc::crt::write("[" + records::number_text(pc::crt::wherey()) + ";" +
                           records::number_text(pc::crt::wherex()) + "R");
            return true;
        case 's':
            g_ansi->saved_x = pc::crt::wherex();
            g_ansi->saved_y = pc::crt::wherey();
            return true;
        case 'u':
            if (g_ansi->saved_x > 0 && g_ansi->saved_y > 0)
                pc::crt::gotoxy(g_ansi->saved_x, g_ansi->saved_y);
            return true;
        case 'h':
        case 'l':
        case 'p': return true;
        default: return false;
    }
}

}  // namespace

AnsiState& ansi_state() { return *g_ansi; }

std::int16_t ansi_param_value(std::string_view text) {
    if (text.empty()) return 0;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > 32767) return 0;  // not a 16-bit number
    }
    return static_cast<std::int16_t>(value);
}

void ansi_write_local(std::uint8_t ch) {
    AnsiState& state = *g_ansi;
    if (state.sequence.empty()) {
        if (ch == kEsc)
            state.sequence = static_cast<char>(kEsc);
        else
            pc::crt::write_char(ch);
        return;
    }
    if (state.sequence.size() == 1) {
        if (ch == '[') {
            state.sequence += '[';
        } else {
            state.sequence.clear();
            pc::crt::write_char(ch);
        }
        return;
    }
    if (state.in_quote) {
        if (ch == '"')
            state.in_quote = false;
        else
            append(ch);
        return;
    }
    if ((ch >= '0' && ch <= '9') || ch == ';' || ch == '=' || ch == '?') {
        append(ch);
        return;
    }
    if (ch == '"') {
        state.in_quote = true;
        return;
    }
    const std::string params = state.sequence.substr(2);
    state.sequence.clear();
    if (!act(ch, params)) pc::crt::write_char(ch);
}

}  // namespace console
