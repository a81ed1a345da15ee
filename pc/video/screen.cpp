// The text screen in video memory and the console's power-up: a blank
// screen, an empty keyboard buffer, the renderer on the sysop's terminal (or none when
// headless) and the final screen dump.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/memory/memory.h"
#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"
#include "pc/settings/settings.h"
#include "pc/video/renderer.h"
#include "pc/video/terminal_codeset.h"
#include "pc/video/video.h"

namespace pc::video {

namespace {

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
        if (!out) program_message("cannot write the screen dump " + path_);
    }

private:
    std::string path_;
};

// At power-down, after the sysop's terminal is back: the final screen's text, as a DOS
// program's screen stayed up until the next program drew, so what the program last showed
// (a usage text, an error) stays readable; then the messages kept for the end. On a
// terminal the screen goes to standard output; headless, where the settings ask for it
// (nowhere unless they do: a BBS that logs standard error gets the messages alone). Its
// glyphs are in the codeset of the sysop's locale, as the screen's were.
class ConsoleEnd : public Device {
public:
    explicit ConsoleEnd(int fd) : fd_(fd) {}
    ~ConsoleEnd() override { detach_device(this); }
    void service(Micros, bool) override {}
    void shutdown() override {
        if (fd_ >= 0) write_all(final_screen_rows(terminal_codeset().utf8));
        set_console_messages_held(false);  // the kept messages now, and any later at once
    }

private:
    void write_all(const std::string& text) const {
        std::size_t put = 0;
        while (put < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + put, text.size() - put);
            if (n <= 0) return;
            put += static_cast<std::size_t>(n);
        }
    }
    int fd_;
};

std::unique_ptr<ScreenDump> g_dump;
std::unique_ptr<ConsoleEnd> g_console_end;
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

std::string final_screen_rows(bool utf8) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows; ++row) {
        std::string text;
        int last = 0;  // the last column that is not a blank
        for (int column = 1; column <= kColumns; ++column)
            if (cell_char(column, row) != ' ' && cell_char(column, row) != 0) last = column;
        for (int column = 1; column <= last; ++column) {
            const std::uint8_t ch = cell_char(column, row);
            if (utf8)
                text += cp437_to_utf8(ch);
            else
                text += cp437_to_ascii(ch);
        }
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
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

void power_up(const Settings& settings) {
    speaker::power_up();
    blank_screen(kMonoSegment);
    blank_screen(kColorSegment);
    bios::set_cursor_position(1, 1);
    bios::clear_keys();

    // A renderer left from an earlier power-up in this process is already shut down.
    g_renderer.reset();
    g_dump.reset();
    g_console_end.reset();
    if (!settings.screen_dump.empty()) {
        g_dump = std::make_unique<ScreenDump>(settings.screen_dump);
        attach_device(g_dump.get());
    }
    // The console's end is attached before the renderer, so it powers down after the
    // renderer has given the terminal back.
    if (settings.console == ConsoleKind::tty) {
        g_console_end = std::make_unique<ConsoleEnd>(STDOUT_FILENO);
        attach_device(g_console_end.get());
        g_renderer = Renderer::open(STDIN_FILENO, STDOUT_FILENO, nullptr);
        if (g_renderer) {
            attach_device(g_renderer.get());
        } else {
            set_console_messages_held(false);
            program_message("the terminal cannot show the screen; running headless");
        }
    } else {
        const int fd = settings.final_screen == FinalScreen::standard_error    ? STDERR_FILENO
                       : settings.final_screen == FinalScreen::standard_output ? STDOUT_FILENO
                                                                               : -1;
        g_console_end = std::make_unique<ConsoleEnd>(fd);
        attach_device(g_console_end.get());
    }
}

}  // namespace pc::video
