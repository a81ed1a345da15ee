// The cell writer: stores characters and attributes straight into text video memory at a
// segment and offset, as a program that writes B800h (or B000h) itself does. No cursor
// moves and no window applies; the renderer shows whatever lands in the visible page.
//
// A cell is two bytes, character then attribute; the cell of column c, row r (from 1) of
// the 80x25 page lies at cell_offset(c, r). Writes stop at the end of the visible page
// (offset 4000), so a text that runs past row 25 is not shown, as on the PC where those
// bytes belong to no visible row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc::video {

inline constexpr std::uint16_t kPageBytes = 80 * 25 * 2;

// The byte offset of a cell in the page.
constexpr std::uint16_t cell_offset(int column, int row) {
    return static_cast<std::uint16_t>(((row - 1) * 80 + (column - 1)) * 2);
}

// One cell.
void put_cell(std::uint16_t segment, std::uint16_t offset, std::uint8_t ch, std::uint8_t attr);

// The text's characters in consecutive cells from offset on, all in one attribute; a text
// that passes column 80 goes on in the next row.
void put_text(std::uint16_t segment, std::uint16_t offset, std::string_view text,
              std::uint8_t attr);

// `count` blanks (or another character) in one attribute from offset on.
void fill_cells(std::uint16_t segment, std::uint16_t offset, int count, std::uint8_t ch,
                std::uint8_t attr);

// A screen image of character and attribute bytes (a whole page is 4000 bytes), copied
// from offset on.
void put_image(std::uint16_t segment, std::uint16_t offset, std::span<const std::uint8_t> image);

}  // namespace pc::video
