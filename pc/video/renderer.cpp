// The renderer on the sysop's terminal (ncursesw).
#include "pc/video/renderer.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bios/bios.h"
#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/memory/memory.h"
#include "pc/signals/signals.h"
#include "pc/video/terminal_codeset.h"
#include "pc/video/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace pc::video {

namespace {

// What the emergency restore needs, set up while the terminal is taken over: the
// terminal's modes as found and the bytes that reset its screen, cursor and attributes.
int g_restore_fd = -1;
bool g_restore_modes = false;
termios g_saved_modes{};
char g_reset_bytes[256];
std::size_t g_reset_length = 0;
bool g_atexit_installed = false;

volatile sig_atomic_t g_resized = 0;
struct sigaction g_old_winch {};

void on_winch(int) { g_resized = 1; }

// curses colour numbers of the PC colours 0-7 (blue is 1 on the PC, 4 in curses).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short curses_colour(int pc_colour) {
    return static_cast<short>(kCursesColour[pc_colour & 7] + ((pc_colour & 8) != 0 ? 8 : 0));
}

const char* capability(const char* name) {
    char* s = tigetstr(name);
    return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

void append_reset(const char* s) {
    if (s == nullptr) return;
    const std::size_t n = std::strlen(s);
    if (g_reset_length + n > sizeof g_reset_bytes) return;
    std::memcpy(g_reset_bytes + g_reset_length, s, n);
    g_reset_length += n;
}

// A cursor of more than two scan lines shows as a block, else as an underline.
bool block_cursor() {
    const int height = (bios::cursor_end_line() & 0x1F) - (bios::cursor_start_line() & 0x1F);
    return height >= 2;
}

std::array<std::uint8_t, 4> bios_cursor() {
    return {peek(kBiosDataSegment, kBdaCursorPos), peek(kBiosDataSegment, kBdaCursorPos + 1),
            bios::cursor_start_line(), bios::cursor_end_line()};
}

}  // namespace

std::unique_ptr<Renderer> Renderer::open(int in_fd, int out_fd, const char* term) {
    std::unique_ptr<Renderer> renderer(new Renderer(in_fd, out_fd));
    if (!renderer->start(term)) return nullptr;
    return renderer;
}

Renderer::Renderer(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

Renderer::~Renderer() {
    shutdown();
    detach_device(this);
}

bool Renderer::start(const char* term) {
    // The glyphs go out in the codeset of the sysop's locale, and the keys come in it: code
    // page 437 as Unicode on a UTF-8 terminal; on another, the terminal's line drawing and
    // ASCII stand-ins.
    const TerminalCodeset codeset = terminal_codeset();
    saved_locale_ = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, codeset.locale.c_str());
    utf8_ = codeset.utf8;
    keys_.use_codeset(codeset.name);

    g_restore_modes = tcgetattr(out_fd_, &g_saved_modes) == 0;

    // Our own resize handler, set before ncurses starts so that it keeps out of it.
    struct sigaction winch {};
    winch.sa_handler = on_winch;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, &g_old_winch);

    // ncurses gets copies of the descriptors, so closing its streams leaves stdin and
    // stdout to the program.
    out_file_ = fdopen(dup(out_fd_), "w");
    in_file_ = fdopen(dup(in_fd_), "r");
    if (out_file_ != nullptr && in_file_ != nullptr && terminal_type_usable(term, out_fd_))
        screen_ = newterm(term, out_file_, in_file_);
    if (screen_ == nullptr) {
        if (out_file_ != nullptr) std::fclose(out_file_);
        if (in_file_ != nullptr) std::fclose(in_file_);
        out_file_ = in_file_ = nullptr;
        sigaction(SIGWINCH, &g_old_winch, nullptr);
        std::setlocale(LC_CTYPE, saved_locale_.c_str());
        return false;
    }
    set_term(screen_);
    cbreak();  // keys one at a time; Ctrl-C still interrupts
    noecho();
    nonl();  // Enter reads as CR
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1);  // every frame is drawn whole, whatever keys are waiting
    init_colours();
    bells_done_ = bell_count();
    has_blink_ = capability("blink") != nullptr;
    set_cursor_style_ = capability("Ss");

    g_reset_length = 0;
    append_reset(capability("sgr0"));
    append_reset(capability("cnorm"));
    append_reset(capability("Se"));
    append_reset(capability("rmcup"));
    g_restore_fd = out_fd_;
    set_emergency_restore(&Renderer::emergency_restore);
    if (!g_atexit_installed) {
        std::atexit(&Renderer::emergency_restore);
        g_atexit_installed = true;
    }
    active_ = true;
    return true;
}

void Renderer::init_colours() {
    colours_ = 0;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        colours_ = 16;
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 16; ++bg)
                if (fg != bg)
                    init_pair(static_cast<short>(fg * 16 + bg), curses_colour(fg),
                              curses_colour(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours_ = 8;
        for (int fg = 0; fg < 8; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                if (fg != bg)
                    init_pair(static_cast<short>(fg * 8 + bg), curses_colour(fg),
                              curses_colour(bg));
    }
}

void Renderer::emergency_restore() {
    if (g_restore_fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(g_restore_fd, g_reset_bytes, g_reset_length);
    if (g_restore_modes) tcsetattr(g_restore_fd, TCSANOW, &g_saved_modes);
}

void Renderer::shutdown() {
    if (!active_) return;
    active_ = false;
    g_restore_fd = -1;
    set_emergency_restore(nullptr);
    if (cursor_style_ >= 0) {
        if (const char* reset_style = capability("Se")) write_control(reset_style);
    }
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_file_);
    std::fclose(in_file_);
    out_file_ = in_file_ = nullptr;
    if (g_restore_modes) tcsetattr(out_fd_, TCSANOW, &g_saved_modes);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
}

// A terminal control string of our own (not program output), written after ncurses has
// flushed its frame.
void Renderer::write_control(const char* control) {
    [[maybe_unused]] ssize_t n = ::write(out_fd_, control, std::strlen(control));
}

bool Renderer::frame_wanted() const {
    return !shown_valid_ || g_resized != 0 || shown_cursor_ != bios_cursor() ||
           std::memcmp(shown_.data(), screen_cells(), kScreenBytes) != 0;
}

Micros Renderer::next_due() const {
    Micros due = kNever;
    if (keys_.pending()) due = held_since_ + kKeyWait;
    if (active_ && frame_wanted()) due = std::min(due, last_frame_ + kFrameInterval);
    if (active_ && bells_done_ != bell_count()) due = std::min(due, last_bell_ + kBellInterval);
    return due;
}

void Renderer::service(Micros now, bool readable) {
    if (!active_) return;
    if (readable && input_open_) read_keys(now);
    if (keys_.pending() && now >= held_since_ + kKeyWait) deliver(keys_.flush());
    if (now >= last_frame_ + kFrameInterval && frame_wanted()) draw(now);
    if (bells_done_ != bell_count() && now >= last_bell_ + kBellInterval) ring_bell(now);
}

void Renderer::ring_bell(Micros now) {
    if (bell_count() - bells_done_ > kBellsOwedMax) bells_done_ = bell_count() - kBellsOwedMax;
    beep();
    ++bells_done_;
    last_bell_ = now;
}

void Renderer::read_keys(Micros now) {
    char buffer[256];
    const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // end of input (the terminal hung up): no more keys from it
        input_open_ = false;
        return;
    }
    const bool was_pending = keys_.pending();
    deliver(keys_.feed(std::string_view(buffer, static_cast<std::size_t>(n))));
    if (!was_pending && keys_.pending()) held_since_ = now;
}

void Renderer::deliver(const std::vector<std::uint16_t>& keys) {
    for (const std::uint16_t key : keys) bios::push_key(key);
}

void Renderer::check_size() {
    if (g_resized == 0) return;
    g_resized = 0;
    winsize size{};
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    shown_valid_ = false;
}

void Renderer::draw(Micros now) {
    check_size();
    // A terminal smaller than the screen shows its top left part, and its last row says so.
    const bool small = LINES < kRows || COLS < kColumns;
    const int rows = std::min(LINES, kRows) - (small ? 1 : 0);
    const int columns = std::min(COLS, kColumns);
    if (rows != shown_rows_ || columns != shown_columns_) shown_valid_ = false;
    if (small && !shown_valid_) {
        const std::string notice = " Quorix needs 80x25 (this is " + std::to_string(COLS) + "x" +
                                   std::to_string(LINES) + "): the screen is cut ";
        wattr_set(stdscr, A_REVERSE, 0, nullptr);
        mvwaddnstr(stdscr, LINES - 1, 0, notice.c_str(), COLS);
        wclrtoeol(stdscr);
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
    }
    const std::uint8_t* cells = screen_cells();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int i = (row * kColumns + column) * 2;
            if (shown_valid_ && cells[i] == shown_[i] && cells[i + 1] == shown_[i + 1]) continue;
            draw_cell(i / 2, cells[i], cells[i + 1]);
        }
    }
    std::memcpy(shown_.data(), cells, kScreenBytes);
    shown_valid_ = true;
    shown_rows_ = rows;
    shown_columns_ = columns;
    const int style = place_cursor();
    wnoutrefresh(stdscr);
    doupdate();
    if (style != cursor_style_) write_control(tiparm(set_cursor_style_, style));
    cursor_style_ = style;
    last_frame_ = now;
    ++frames_;
}

void Renderer::draw_cell(int index, std::uint8_t ch, std::uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    if ((attr & 0x80) != 0) {
        if (has_blink_)
            attrs |= A_BLINK;
        else
            bg |= 8;
    }
    short pair = 0;
    if (colours_ == 16) {
        if (fg == bg) {  // invisible text: a blank in the background colour
            ch = ' ';
            fg = bg ^ 7;
        }
        pair = static_cast<short>(fg * 16 + bg);
    } else if (colours_ == 8) {  // bright foregrounds in bold; no bright backgrounds
        bg &= 7;
        int hue = fg & 7;
        if (hue != bg && (fg & 8) != 0) attrs |= A_BOLD;
        if (hue == bg) {
            if ((fg & 8) == 0) ch = ' ';  // invisible text
            hue = bg == 7 ? 0 : 7;        // a bright colour on its own dark form: the nearest grey
        }
        pair = static_cast<short>(hue * 8 + bg);
    } else {
        if ((fg & 8) != 0) attrs |= A_BOLD;
        if (bg > (fg & 7)) attrs |= A_REVERSE;
        if (fg == bg) ch = ' ';
    }
    const int row = index / kColumns, column = index % kColumns;
    // Without Unicode: a box or block in the terminal's line drawing, the rest in ASCII.
    if (!utf8_) {
        if (const char letter = cp437_line_drawing(ch)) {
            mvwaddch(stdscr, row, column, NCURSES_ACS(letter) | attrs | COLOR_PAIR(pair));
            return;
        }
    }
    const wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(cp437_to_unicode(ch))
                                    : static_cast<wchar_t>(cp437_to_ascii(ch)),
                              0};
    cchar_t cell{};
    setcchar(&cell, glyph, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

// Puts the cursor at the BIOS position in the BIOS shape; gives the cursor style for the
// terminal's set-cursor-style control, or the style already set when it has none.
int Renderer::place_cursor() {
    const int column = bios::cursor_column();
    const int row = bios::cursor_row();
    const bool visible = bios::cursor_visible() && column >= 1 && column <= shown_columns_ &&
                         row >= 1 && row <= shown_rows_;
    const bool block = block_cursor();
    int style = cursor_style_;
    if (visible) {
        wmove(stdscr, row - 1, column - 1);
        if (set_cursor_style_ != nullptr) style = block ? 1 : 3;  // blinking block or underline
    }
    const int mode = !visible ? 0 : (set_cursor_style_ == nullptr && block ? 2 : 1);
    if (mode != cursor_mode_) curs_set(mode);
    cursor_mode_ = mode;
    shown_cursor_ = bios_cursor();
    return style;
}

}  // namespace pc::video
