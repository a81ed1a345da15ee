// The text cursor's shapes: the field entry shows overwrite as an underline and insert as
// a block, set through the BIOS video service with the scan lines of the adapter in use.
#pragma once

#include <cstdint>

namespace editor {

enum class CursorKind : std::uint8_t {
    off = 0,        // start line 32 (bit 5 set) hides the cursor
    thin = 1,       // one scan line
    underline = 2,  // overwrite
    block = 3,      // insert
};

// BIOS video service 01h: the cursor's start and end scan lines.
void set_cursor_lines(std::uint8_t start, std::uint8_t end);

// The kind's scan lines: colour 32-0, 6-6, 6-7, 2-7; monochrome (video mode 7) 32-0,
// 12-12, 11-12, 2-12.
void set_cursor_kind(CursorKind kind);

// The kind of the cursor in the BIOS data area (end line at 0040:0060, start line at
// 0040:0061), from end - start as a signed byte: negative off, 0 thin, 1 underline, more
// than 1 block.
CursorKind current_cursor_kind();

}  // namespace editor
