// The text window: its rectangle, cursor and attribute, the clear, insert and delete
// operations, and the writing of bytes with wrap and scroll, all on the text video memory.
#include <algorithm>
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/video/video.h"

namespace pc::crt {

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBel = 7;
constexpr std::uint8_t kBs = 8;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;

Window g_window;
std::uint8_t g_attr = 0x07;

bool on_screen(int column, int row) {
    return column >= 1 && column <= video::kColumns && row >= 1 && row <= video::kRows;
}

std::uint8_t* cell(int column, int row) {
    return video::screen_cells() + ((row - 1) * video::kColumns + (column - 1)) * 2;
}

void put_cell(int column, int row, std::uint8_t ch) {
    if (!on_screen(column, row)) return;  // a cursor moved off the screen draws nothing
    std::uint8_t* c = cell(column, row);
    c[0] = ch;
    c[1] = g_attr;
}

void blank_span(int row, int from, int to) {
    for (int column = from; column <= to; ++column) put_cell(column, row, kBlank);
}

void copy_row(int from_row, int to_row) {
    const std::size_t bytes = static_cast<std::size_t>(g_window.right - g_window.left + 1) * 2;
    std::memmove(cell(g_window.left, to_row), cell(g_window.left, from_row), bytes);
}

// Rows first..bottom of the window move up one; the bottom row becomes blank.
void scroll_up_from(int first) {
    for (int row = first; row < g_window.bottom; ++row) copy_row(row + 1, row);
    blank_span(g_window.bottom, g_window.left, g_window.right);
}

// Rows first..bottom-1 of the window move down one (the bottom row is lost); row first
// becomes blank.
void scroll_down_from(int first) {
    for (int row = g_window.bottom; row > first; --row) copy_row(row - 1, row);
    blank_span(first, g_window.left, g_window.right);
}

// The cursor's row, held inside the window for the row operations.
int cursor_row_in_window() { return std::clamp(bios::cursor_row(), g_window.top, g_window.bottom); }

void line_feed(int column) {
    int row = bios::cursor_row() + 1;
    if (row > g_window.bottom) {
        scroll_up_from(g_window.top);
        row = g_window.bottom;
    }
    bios::set_cursor_position(column, row);
}

}  // namespace

void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > video::kColumns || bottom > video::kRows || left > right ||
        top > bottom)
        return;
    g_window = {left, top, right, bottom};
    bios::set_cursor_position(left, top);
}

Window current_window() { return g_window; }

void gotoxy(int x, int y) {
    const int column = g_window.left + x - 1;
    const int row = g_window.top + y - 1;
    if (x < 1 || y < 1 || column > g_window.right || row > g_window.bottom) return;
    bios::set_cursor_position(column, row);
}

int wherex() { return bios::cursor_column() - g_window.left + 1; }
int wherey() { return bios::cursor_row() - g_window.top + 1; }

std::uint8_t text_attr() { return g_attr; }
void set_text_attr(std::uint8_t attr) { g_attr = attr; }
void text_color(std::uint8_t color) { g_attr = (g_attr & 0x70) | (color & 0x8F); }
void text_background(std::uint8_t color) {
    g_attr = static_cast<std::uint8_t>((g_attr & 0x8F) | ((color & 0x07) << 4));
}

void clrscr() {
    for (int row = g_window.top; row <= g_window.bottom; ++row)
        blank_span(row, g_window.left, g_window.right);
    bios::set_cursor_position(g_window.left, g_window.top);
}

void clreol() {
    const int row = bios::cursor_row();
    if (row < g_window.top || row > g_window.bottom) return;
    blank_span(row, std::max(bios::cursor_column(), g_window.left), g_window.right);
}

void insline() { scroll_down_from(cursor_row_in_window()); }
void delline() { scroll_up_from(cursor_row_in_window()); }

void write_char(std::uint8_t ch) {
    const int column = bios::cursor_column();
    switch (ch) {
        case kBel: video::bell(); return;
        case kBs:
            if (column > g_window.left) bios::set_cursor_position(column - 1, bios::cursor_row());
            return;
        case kCr: bios::set_cursor_position(g_window.left, bios::cursor_row()); return;
        case kLf: line_feed(column); return;
        default: break;
    }
    put_cell(column, bios::cursor_row(), ch);
    if (column + 1 > g_window.right)
        line_feed(g_window.left);
    else
        bios::set_cursor_position(column + 1, bios::cursor_row());
}

void write(std::string_view text) {
    for (const char ch : text) write_char(static_cast<std::uint8_t>(ch));
}

void writeln(std::string_view text) {
    write(text);
    write_char(kCr);
    write_char(kLf);
}

}  // namespace pc::crt
