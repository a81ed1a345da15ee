// A small program on the virtual PC for the terminal check: a coloured window with text,
// a status row written straight into video memory, then two keys read through the BIOS,
// whose codes it shows before it ends.
#include <cstdio>
#include <string>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/video/video.h"

namespace {

void write_status(int column, int row, std::uint8_t attr, const std::string& text) {
    std::uint8_t* cell = pc::video::screen_cells() + ((row - 1) * 80 + (column - 1)) * 2;
    for (const char ch : text) {
        *cell++ = static_cast<std::uint8_t>(ch);
        *cell++ = attr;
    }
}

std::string hex(std::uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

void demo() {
    write_status(1, 25, 0x4F, "Status row: bright white on red");
    pc::crt::window(11, 6, 50, 12);
    pc::crt::text_color(14);
    pc::crt::text_background(1);
    pc::crt::clrscr();
    pc::crt::writeln("\xC9\xCD\xCD\xBB Window text in yellow on blue");
    pc::crt::write("Press two keys: ");
    const std::uint16_t first = pc::bios::read_key();
    const std::uint16_t second = pc::bios::read_key();
    pc::crt::writeln();
    pc::crt::write("Keys " + hex(first) + " " + hex(second));
    pc::delay_ms(100);
}

}  // namespace

int main() {
    pc::boot(pc::settings_from_environment());
    pc::run_program(demo);
}
