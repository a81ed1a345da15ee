#include "editor/cursor_kind.h"

#include "pc/bios/bios.h"

namespace editor {

namespace {

constexpr std::uint8_t kMonoMode = 7;

struct CursorLines {
    std::uint8_t start;
    std::uint8_t end;
};

// Indexed by CursorKind.
constexpr CursorLines kColorLines[] = {{32, 0}, {6, 6}, {6, 7}, {2, 7}};
constexpr CursorLines kMonoLines[] = {{32, 0}, {12, 12}, {11, 12}, {2, 12}};

}  // namespace

void set_cursor_lines(std::uint8_t start, std::uint8_t end) {
    pc::bios::set_cursor_shape(start, end);
}

void set_cursor_kind(CursorKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    const CursorLines lines =
        pc::bios::video_mode() == kMonoMode ? kMonoLines[index] : kColorLines[index];
    set_cursor_lines(lines.start, lines.end);
}

CursorKind current_cursor_kind() {
    const std::uint8_t end = pc::bios::cursor_end_line();
    const std::uint8_t start = pc::bios::cursor_start_line();
    const auto height = static_cast<std::int8_t>(static_cast<std::uint8_t>(end - start));
    if (height < 0) return CursorKind::off;
    if (height == 0) return CursorKind::thin;
    if (height == 1) return CursorKind::underline;
    return CursorKind::block;
}

}  // namespace editor
