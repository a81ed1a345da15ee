// The local ANSI interpreter, byte by byte, on a text window of a booted headless machine
// on the virtual clock (the console tests' machine). The first four bytes place the window
// on the 80x25 page (the door's own is columns 1-80, rows 3-23); the rest is the stream.
// After every byte the cursor must be inside the window, and when the stream ends nothing
// outside the window may have changed: neither the page's other cells nor the video memory
// past the visible page.
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/ansi_local.h"
#include "fuzz/fuzz_support.h"
#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/memory/memory.h"
#include "pc/video/video.h"
#include "tests/unit/console/console_rig.h"

namespace {

constexpr std::uint8_t kCanary = 0xA5;

std::uint8_t* video_memory() { return pc::far_ptr(pc::text_segment(), 0); }

bool inside(const pc::crt::Window& w, int column, int row) {
    return column >= w.left && column <= w.right && row >= w.top && row <= w.bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool booted = [] {
        fuzz::keep_fuzzer_signals([] { console_rig::boot(); });
        return true;
    }();
    (void)booted;

    fuzz::Input in(data, size);
    const int left = 1 + in.byte() % 80;
    const int right = left + in.byte() % (81 - left);
    const int top = 1 + in.byte() % 25;
    const int bottom = top + in.byte() % (26 - top);

    console::ansi_state() = {};
    pc::crt::window(1, 1, 80, 25);
    pc::crt::set_text_attr(0x07);
    std::memset(video_memory(), kCanary, pc::kVideoBytes);
    pc::crt::window(left, top, right, bottom);
    const pc::crt::Window w = pc::crt::current_window();
    fuzz::check(w.left == left && w.top == top && w.right == right && w.bottom == bottom,
                "the window is the one asked for");

    while (!in.empty()) {
        console::ansi_write_local(in.byte());
        fuzz::check(inside(w, pc::bios::cursor_column(), pc::bios::cursor_row()),
                    "the cursor stays inside the window");
        fuzz::check(console::ansi_state().sequence.size() <= 40,
                    "a sequence holds at most 40 bytes");
    }

    const std::uint8_t* memory = video_memory();
    for (int row = 1; row <= pc::video::kRows; ++row)
        for (int column = 1; column <= pc::video::kColumns; ++column) {
            if (inside(w, column, row)) continue;
            const std::uint8_t* cell = memory + ((row - 1) * 80 + (column - 1)) * 2;
            fuzz::check(cell[0] == kCanary && cell[1] == kCanary,
                        "no cell outside the window changes");
        }
    for (std::size_t i = pc::video::kScreenBytes; i < pc::kVideoBytes; ++i)
        fuzz::check(memory[i] == kCanary, "nothing is written past the visible page");
    return 0;
}
