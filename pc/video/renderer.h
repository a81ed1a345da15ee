// The renderer: shows the visible text screen on the sysop's terminal through ncursesw,
// and turns the terminal's keys into BIOS keys.
//
// It is a machine device. Each time the machine waits it compares the video memory, the
// BIOS cursor and the bell count with what the terminal last got; only when something
// differs is a frame due, at most one every kFrameInterval. A frame draws the changed
// cells as code page 437 glyphs in the 16 PC colours and puts the cursor at the BIOS
// position with its shape. The glyphs are Unicode on a terminal whose locale (LC_CTYPE) is
// UTF-8; on another the boxes and blocks are the terminal's own line drawing (ncurses' ACS)
// and the rest plain ASCII stand-ins, and the keys are read in the locale's codeset too. Each bell
// the program sounds rings the terminal's bell once, kBellInterval after the one before, so that
// the terminal (which may take bells close together as one) sounds each; of a flood of bells the
// last kBellsOwedMax ring. No byte of the program's output reaches the terminal except as a glyph,
// so a control sequence in the data is shown, not obeyed. While the screen stands still nothing is
// due and the machine sleeps.
//
// Blink (attribute bit 7) uses the terminal's blink attribute; a terminal without one
// shows the bright background instead. A terminal smaller than 80x25 shows the top left
// part of the screen that fits.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/video/terminal_keys.h"
#include "pc/video/video.h"

struct screen;  // ncurses' SCREEN

namespace pc::video {

class Renderer : public Device {
public:
    static constexpr Micros kFrameInterval = 33'333;  // at most 30 frames a second
    static constexpr Micros kKeyWait = 50'000;        // for the rest of an escape sequence
    static constexpr Micros kBellInterval = 250'000;
    static constexpr unsigned kBellsOwedMax = 8;

    // Takes over the terminal on out_fd (keys are read from in_fd) as terminal type term
    // (nullptr: $TERM). nullptr when ncurses cannot drive it. The caller attaches it.
    static std::unique_ptr<Renderer> open(int in_fd, int out_fd, const char* term);
    ~Renderer() override;

    int wait_fd() const override { return input_open_ ? in_fd_ : -1; }
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    // Puts the terminal back as it was found (the machine's power-down).
    void shutdown() override;

    std::uint64_t frames() const { return frames_; }

    // Puts the terminal of the running renderer back at once; async-signal-safe. The
    // machine calls it on a crash or a second signal.
    static void emergency_restore();

private:
    Renderer(int in_fd, int out_fd);
    bool start(const char* term);
    bool frame_wanted() const;
    void read_keys(Micros now);
    void deliver(const std::vector<std::uint16_t>& keys);
    void check_size();
    void draw(Micros now);
    void ring_bell(Micros now);
    void draw_cell(int index, std::uint8_t ch, std::uint8_t attr);
    int place_cursor();
    void write_control(const char* control);
    void init_colours();

    int in_fd_;
    int out_fd_;
    FILE* out_file_ = nullptr;
    FILE* in_file_ = nullptr;
    screen* screen_ = nullptr;
    bool active_ = false;
    bool input_open_ = true;

    // What the terminal shows: the cells and the cursor of the last frame.
    std::array<std::uint8_t, kScreenBytes> shown_{};
    bool shown_valid_ = false;
    int shown_rows_ = 0, shown_columns_ = 0;
    std::array<std::uint8_t, 4> shown_cursor_{};  // column, row, start line, end line
    // The program's bells: the count of those rung or passed over, the last one's time.
    unsigned bells_done_ = 0;
    Micros last_bell_ = -kBellInterval;
    int cursor_mode_ = -1;   // curs_set value last set
    int cursor_style_ = -1;  // DECSCUSR style last set
    Micros last_frame_ = -kFrameInterval;
    std::uint64_t frames_ = 0;

    // Colour capabilities of the terminal.
    int colours_ = 0;  // 16, 8 or 0 (none)
    bool has_blink_ = false;
    const char* set_cursor_style_ = nullptr;  // Ss, or nullptr

    std::string saved_locale_;  // LC_CTYPE as found
    bool utf8_ = true;          // the terminal speaks UTF-8 (else ASCII and line drawing)

    TerminalKeys keys_;
    Micros held_since_ = 0;
};

}  // namespace pc::video
