// The editor's one-line field entry: a prompt, then a highlighted bar of fixed width holding
// a value that the sysop edits in place with cursor keys, insert and overwrite, deletion,
// Enter to accept and ESC to give up. Keys come from the BIOS keyboard (INT 16h, 00h) as
// full 16-bit codes; the field's cells are written straight into the text video memory;
// the cursor's shape shows whether typing inserts (block) or overwrites (underline).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/cursor_kind.h"

namespace editor {

// What edit_field gives back when the sysop pressed ESC: the one-character text ESC.
inline constexpr std::string_view kEscapeText = "\x1b";

// The working state of one edit_field call.
struct FieldEditState {
    std::string prompt;
    std::string buffer;    // the text being edited, at most 255 characters
    int cursor = 1;        // 1-based index in the buffer, 1 to length + 1
    int start_column = 1;  // the field's first cell (screen column and row)
    int start_row = 1;
    bool done = false;
    std::uint8_t saved_attr = 0x07;  // the console's text attribute when the call began
    std::uint16_t last_key = 0;      // scan code in the high byte, character in the low
    std::uint8_t width = 0;          // the most characters typing may put into the buffer
    std::uint8_t field_attr = 0x0F;
};

// Program start: overwrite mode, and the kind of the cursor found on the screen noted, so
// that the editor can put it back when it ends.
void start_field_entry();
CursorKind cursor_kind_at_start();

// The program-wide insert switch: off at program start, toggled by Insert, kept from one
// field to the next.
bool insert_mode();

// Writes the prompt in the current attribute, then edits the text in a field of the width
// in the field attribute, starting with the cursor after the initial text. Gives the
// edited text on Enter, kEscapeText on ESC (the field is then left blank). The line is
// ended afterwards (the cursor goes to the start of the next row) in the attribute found.
// The width limits only what typing adds: a longer initial text is kept whole.
std::string edit_field(std::uint8_t width, std::string_view prompt, std::uint8_t field_attr,
                       std::string_view initial);

// BIOS keyboard service 00h: waits for a key and gives its 16-bit code.
std::uint16_t read_key_code();

// The error tone: 450 Hz for 15 ms, then silence.
void error_beep();

// The steps of edit_field on its state.
// Blanks the field's width from its start in the field attribute; cursor to the start.
void clear_field(const FieldEditState& state);
// Removes the character at the cursor (nothing past the end) and redraws the buffer with a
// blank after it, which wipes the old last character.
void delete_at_cursor(FieldEditState& state);
// Types one character at the cursor: inserting while the buffer is shorter than the width,
// overwriting while the cursor is not past the width; otherwise the error tone.
void put_char(FieldEditState& state, char ch);

}  // namespace editor
