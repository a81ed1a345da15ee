// The local text console as the CRT units of DOS compilers offered it: a text window
// with its cursor and text attribute, written cell by cell into the text video memory.
//
// Coordinates are 1-based. The window's coordinates are screen columns and rows; cursor
// positions given to and returned by gotoxy/wherex/wherey are relative to the window.
// The cursor itself is the BIOS cursor of page 0 (0040:0050), so a program that moves it
// through the BIOS moves the window's cursor too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::crt {

struct Window {
    int left = 1, top = 1, right = 80, bottom = 25;
};

// Sets the window (screen coordinates); an invalid rectangle is ignored. The cursor goes
// to the window's top left corner.
void window(int left, int top, int right, int bottom);
Window current_window();

// Cursor, relative to the window. A move outside the window is ignored.
void gotoxy(int x, int y);
int wherex();
int wherey();

// The text attribute: bits 0-3 foreground, 4-6 background, 7 blink. 07h at start.
std::uint8_t text_attr();
void set_text_attr(std::uint8_t attr);
// Foreground 0-15 (adding 128 sets blink; otherwise blink is cleared) and background 0-7.
void text_color(std::uint8_t color);
void text_background(std::uint8_t color);

void clrscr();   // blank the window in the current attribute, cursor to 1,1
void clreol();   // blank from the cursor to the end of its window row
void insline();  // insert a blank row at the cursor's row; the bottom row is lost
void delline();  // delete the cursor's row; a blank row enters at the bottom

// Writes one byte: BEL sounds the speaker, BS moves left (not past the window's left
// column), CR goes to the left column, LF goes down a row (scrolling the window at its
// bottom, the new row blank in the current attribute); every other byte is drawn as its
// glyph, wrapping at the right column.
void write_char(std::uint8_t ch);
void write(std::string_view text);
void writeln(std::string_view text = {});

// Line input with echo, ended by Enter (which moves to the next line); at most max_length
// characters are taken. Backspace removes the last character from the line and the
// screen; keys without a character code and other control keys are passed over.
std::string read_line(std::size_t max_length = 255);

// The keyboard as the CRT unit gave it: a key with a character code is that code; a key
// without one (a function or cursor key) reads as 0, then its scan code.
bool key_pressed();
std::uint8_t read_key();

// The PC speaker: a tone on until no_sound.
void sound(unsigned hz);
void no_sound();

}  // namespace pc::crt
