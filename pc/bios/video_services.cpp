// The BIOS video services the programs use: the cursor shape (INT 10h service 01h), the
// cursor position of page 0 and the video mode, all kept in the BIOS data area.
#include "pc/bios/bios.h"
#include "pc/memory/memory.h"

namespace pc::bios {

namespace {
constexpr std::uint8_t kHideBit = 0x20;  // start line bit 5: cursor off
constexpr std::uint8_t kLineMask = 0x1F;
}  // namespace

void set_cursor_shape(std::uint8_t start, std::uint8_t end) {
    poke(kBiosDataSegment, kBdaCursorStart, start);
    poke(kBiosDataSegment, kBdaCursorEnd, end);
}

std::uint8_t cursor_start_line() { return peek(kBiosDataSegment, kBdaCursorStart); }
std::uint8_t cursor_end_line() { return peek(kBiosDataSegment, kBdaCursorEnd); }

bool cursor_visible() {
    const std::uint8_t start = cursor_start_line();
    if ((start & kHideBit) != 0) return false;
    return (start & kLineMask) <= (cursor_end_line() & kLineMask);
}

void set_cursor_position(int column, int row) {
    poke(kBiosDataSegment, kBdaCursorPos, static_cast<std::uint8_t>(column - 1));
    poke(kBiosDataSegment, kBdaCursorPos + 1, static_cast<std::uint8_t>(row - 1));
}

int cursor_column() { return peek(kBiosDataSegment, kBdaCursorPos) + 1; }
int cursor_row() { return peek(kBiosDataSegment, kBdaCursorPos + 1) + 1; }

std::uint8_t video_mode() { return peek(kBiosDataSegment, kBdaVideoMode); }

}  // namespace pc::bios
