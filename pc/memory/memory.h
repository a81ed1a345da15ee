// The parts of the PC's real-mode memory that the programs address: the BIOS data area
// (segment 0040h) and the text video memory of the monochrome (B000h) and colour (B800h)
// adapters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kMonoSegment = 0xB000;
inline constexpr std::uint16_t kColorSegment = 0xB800;
inline constexpr std::size_t kVideoBytes = 0x8000;  // 32 KiB on each adapter

// BIOS data area offsets the programs read.
inline constexpr std::uint16_t kBdaVideoMode = 0x49;    // 3 colour, 7 monochrome
inline constexpr std::uint16_t kBdaColumns = 0x4A;      // word: 80
inline constexpr std::uint16_t kBdaCursorPos = 0x50;    // page 0: column byte, row byte
inline constexpr std::uint16_t kBdaCursorEnd = 0x60;    // cursor end scan line
inline constexpr std::uint16_t kBdaCursorStart = 0x61;  // cursor start scan line

// A pointer to the byte at seg:off. Only the areas above exist; any other address is a
// program fault and ends the process with a message.
std::uint8_t* far_ptr(std::uint16_t segment, std::uint16_t offset);

inline std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) {
    return *far_ptr(segment, offset);
}
inline void poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    *far_ptr(segment, offset) = value;
}

// The segment of the text screen that the adapter shows: B000h in video mode 7, else B800h.
std::uint16_t text_segment();

}  // namespace pc
