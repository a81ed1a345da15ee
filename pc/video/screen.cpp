// The text screen in video memory, the speaker, and the console's power-up: a blank
// screen, an empty keyboard buffer, the renderer on the sysop's terminal (or none when
// headless) and the final screen dump.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "pc/bios/bios.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/video/renderer.h"
#include "pc/video/video.h"

namespace pc::video {

namespace {

unsigned g_bells = 0;
bool g_tone_on = false;

// Writes the final screen to a file when the machine powers down.
class ScreenDump : public Device {
public:
    explicit ScreenDump(std::string path) : path_(std::move(path)) {}
    ~ScreenDump() override { detach_device(this); }
    void service(Micros, bool) override {}
    void shutdown() override {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << screen_text();
        out.close();
        if (!out) std::fprintf(stderr, "quorix: cannot write the screen dump %s\n", path_.c_str());
    }

private:
    std::string path_;
};

std::unique_ptr<ScreenDump> g_dump;
std::unique_ptr<Renderer> g_renderer;

void blank_screen(std::uint16_t segment) {
    std::uint8_t* cells = far_ptr(segment, 0);
    for (int i = 0; i < kScreenBytes; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
}

}  // namespace

std::uint8_t* screen_cells() { return far_ptr(text_segment(), 0); }

std::uint8_t cell_char(int column, int row) {
    return screen_cells()[((row - 1) * kColumns + (column - 1)) * 2];
}

std::uint8_t cell_attr(int column, int row) {
    return screen_cells()[((row - 1) * kColumns + (column - 1)) * 2 + 1];
}

std::string screen_text() {
    std::string text;
    text.reserve(kColumns * kRows + kRows);
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column)
            text += cp437_to_utf8(cell_char(column, row));
        text += '\n';
    }
    return text;
}

void bell() { ++g_bells; }

void tone(unsigned /*hz*/) {
    if (!g_tone_on) bell();
    g_tone_on = true;
}

void tone_off() { g_tone_on = false; }

unsigned bell_count() { return g_bells; }

void power_up(const Settings& settings) {
    g_bells = 0;
    g_tone_on = false;
    blank_screen(kMonoSegment);
    blank_screen(kColorSegment);
    bios::set_cursor_position(1, 1);
    bios::clear_keys();

    // A renderer left from an earlier power-up in this process is already shut down.
    g_renderer.reset();
    g_dump.reset();
    if (!settings.screen_dump.empty()) {
        g_dump = std::make_unique<ScreenDump>(settings.screen_dump);
        attach_device(g_dump.get());
    }
    if (settings.console == ConsoleKind::tty) {
        g_renderer = Renderer::open(STDIN_FILENO, STDOUT_FILENO, nullptr);
        if (g_renderer)
            attach_device(g_renderer.get());
        else
            std::fprintf(stderr, "quorix: the terminal cannot show the screen; running headless\n");
    }
}

}  // namespace pc::video
