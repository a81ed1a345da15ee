// The local ANSI interpreter: a sequence in, the window's state out.
#include "console/ansi_local.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/crt/crt.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"
#include "session/run.h"

namespace {

using console::ansi_param_value;
using console::ansi_write_local;

// The door's window, rows 3 to 23, cleared in light grey on black, the cursor at (cx, cy),
// the interpreter reset; then the bytes.
struct Window {
    int x, y;
    std::uint8_t attr;
};

Window feed(int cx, int cy, const std::string& bytes) {
    pc::Settings s;
    s.virtual_clock = true;
    pc::boot(s);
    pc::crt::window(1, 3, 80, 23);
    pc::crt::set_text_attr(7);
    pc::crt::clrscr();
    for (char c : std::string("\x1b[0m")) ansi_write_local(static_cast<std::uint8_t>(c));
    pc::crt::set_text_attr(7);
    pc::crt::gotoxy(cx, cy);
    for (char c : bytes) ansi_write_local(static_cast<std::uint8_t>(c));
    return {pc::crt::wherex(), pc::crt::wherey(), pc::crt::text_attr()};
}

// The text of window row y (screen row y + 2), columns 1 to n.
std::string row_text(int y, int n) {
    std::string out;
    for (int x = 1; x <= n; ++x) out += static_cast<char>(pc::video::cell_char(x, y + 2));
    return out;
}

TEST(AnsiLocal, ParameterValues) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"", 0}, {"7", 7}, {"12", 12}, {"5;3", 0}, {"?7", 0}, {"x", 0}, {"99999", 0}};
    for (const Case& c : cases) EXPECT_EQ(ansi_param_value(c.text), c.value) << c.text;
}

TEST(AnsiLocal, SequencesMoveTheCursorAndSetColours) {
    struct Case {
        const char* what;
        int cx, cy;
        std::string in;
        int x, y;
        int attr;
    } cases[] = {
        {"bold before the colour brightens it", 1, 1, "\x1b[1;31mab", 3, 1, 12},
        {"bold after the colour does not", 1, 1, "\x1b[31;1mab", 3, 1, 4},
        {"bold stays for later colours", 1, 1, "\x1b[1m\x1b[34m", 1, 1, 9},
        {"a colour clears blink", 1, 1, "\x1b[5m\x1b[32m", 1, 1, 2},
        {"blink", 1, 1, "\x1b[5m", 1, 1, 0x87},
        {"background", 1, 1, "\x1b[44m", 1, 1, 0x17},
        {"reverse", 1, 1, "\x1b[7m", 1, 1, 0x70},
        {"reset", 1, 1, "\x1b[1;44;33m\x1b[0m", 1, 1, 15},
        {"empty m resets", 1, 1, "\x1b[31m\x1b[m", 1, 1, 15},
        {"unknown codes do nothing", 1, 1, "\x1b[4;99m", 1, 1, 7},
        {"position row;col", 5, 5, "\x1b[12;40H", 40, 12, 7},
        {"position f", 5, 5, "\x1b[2;3f", 3, 2, 7},
        {"home", 5, 5, "\x1b[H", 1, 1, 7},
        {"row only", 5, 5, "\x1b[7H", 1, 7, 7},
        {"zero, empty and non-numeric count as 1", 5, 5, "\x1b[?;0H", 1, 1, 7},
        {"an empty column counts as 1", 5, 5, "\x1b[3;H", 1, 3, 7},
        {"outside the 21-row window is ignored", 5, 5, "\x1b[30;1H", 5, 5, 7},
        {"up at the top row stays", 4, 1, "\x1b[3A", 4, 1, 7},
        {"up", 4, 10, "\x1b[3A", 4, 7, 7},
        {"down stops at the bottom", 4, 19, "\x1b[5B", 4, 21, 7},
        {"right", 4, 1, "\x1b[C", 5, 1, 7},
        {"right stops at column 80", 78, 1, "\x1b[9C", 80, 1, 7},
        {"left", 10, 1, "\x1b[4D", 6, 1, 7},
        {"a zero count does nothing", 10, 1, "\x1b[0D", 10, 1, 7},
        {"a non-numeric count does nothing", 10, 1, "\x1b[2;2D", 10, 1, 7},
        {"save and restore", 10, 4, "\x1b[s\x1b[1;1H\x1b[u", 10, 4, 7},
        {"h, l and p do nothing", 3, 3, "\x1b[?7hx", 4, 3, 7},
        {"ESC then not [ shows the byte", 1, 1, "\x1bQ", 2, 1, 7},
        {"an unknown final letter is shown", 1, 1, "\x1b[3x", 2, 1, 7},
        {"quoted text is collected, not shown", 1, 1, "\x1b[\"a;b\"p", 1, 1, 7},
    };
    for (const Case& c : cases) {
        const Window w = feed(c.cx, c.cy, c.in);
        EXPECT_EQ(w.x, c.x) << c.what;
        EXPECT_EQ(w.y, c.y) << c.what;
        EXPECT_EQ(w.attr, c.attr) << c.what;
    }
}

TEST(AnsiLocal, DroppedSequencesShowTheirLastByteOnly) {
    feed(1, 1, "\x1bQ\x1b[3x\x1b[?7hz");
    EXPECT_EQ(row_text(1, 4), "Qxz ");
}

TEST(AnsiLocal, DeviceStatusReportIsWrittenLocally) {
    const Window w = feed(7, 4, "\x1b[6n");
    EXPECT_EQ(row_text(4, 13), "      [4;7R  ");
    EXPECT_EQ(w.x, 12);
}

TEST(AnsiLocal, EraseInDisplay) {
    // Fill rows 1 to 3 with letters, then erase from (3, 2).
    auto fill = [] {
        for (int y = 1; y <= 3; ++y) {
            pc::crt::gotoxy(1, y);
            pc::crt::write("abcdef");
        }
        pc::crt::gotoxy(3, 2);
    };
    feed(1, 1, "");
    fill();
    for (char c : std::string("\x1b[J")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 6), "abcdef");
    EXPECT_EQ(row_text(2, 6), "ab    ");
    EXPECT_EQ(row_text(3, 6), "      ");
    EXPECT_EQ(pc::crt::wherex(), 3);
    EXPECT_EQ(pc::crt::wherey(), 2);

    feed(1, 1, "");
    fill();
    for (char c : std::string("\x1b[1J")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 6), "      ");
    EXPECT_EQ(row_text(2, 6), "   def");
    EXPECT_EQ(row_text(3, 6), "abcdef");
    EXPECT_EQ(pc::crt::wherex(), 3);

    feed(1, 1, "");
    fill();
    for (char c : std::string("\x1b[0J")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(2, 6), "abcdef") << "0 erases nothing";

    feed(1, 1, "");
    fill();
    pc::crt::set_text_attr(0x1E);
    for (char c : std::string("\x1b[2J")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 6), "      ");
    EXPECT_EQ(pc::video::cell_attr(1, 3), 0x1E) << "cleared in the attribute in force";
    EXPECT_EQ(pc::crt::text_attr(), 15) << "then the default attribute";
    EXPECT_EQ(pc::crt::wherex(), 1);
    EXPECT_EQ(pc::crt::wherey(), 1);
}

TEST(AnsiLocal, LineInsertDeleteAndClearToEnd) {
    feed(1, 1, "");
    for (int y = 1; y <= 3; ++y) {
        pc::crt::gotoxy(1, y);
        pc::crt::write(std::string(1, static_cast<char>('0' + y)));
    }
    pc::crt::gotoxy(1, 2);
    for (char c : std::string("\x1b[2L")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 1) + row_text(2, 1) + row_text(3, 1) + row_text(4, 1), "1  2");
    for (char c : std::string("\x1b[M")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 1) + row_text(2, 1) + row_text(3, 1), "1 2");
    pc::crt::gotoxy(1, 1);
    pc::crt::write("abcdef");
    pc::crt::gotoxy(3, 1);
    for (char c : std::string("\x1b[5K")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(row_text(1, 6), "ab    ");
}

TEST(AnsiLocal, LineCountsPastTheWindowBlankTheRestOfIt) {
    // A count of up to 32767 rows once took as many scrolls of the whole window; the screen
    // it leaves is the one the window's height leaves.
    for (const char* sequence : {"\x1b[32767L", "\x1b[32767M", "\x1b[21L", "\x1b[99M"}) {
        feed(1, 1, "");
        for (int y = 1; y <= 21; ++y) {
            pc::crt::gotoxy(1, y);
            pc::crt::write(std::string(1, static_cast<char>('a' + y - 1)));
        }
        pc::crt::gotoxy(1, 5);
        for (char c : std::string(sequence)) ansi_write_local(static_cast<std::uint8_t>(c));
        std::string column;
        for (int y = 1; y <= 21; ++y) column += row_text(y, 1);
        EXPECT_EQ(column, "abcd" + std::string(17, ' ')) << sequence + 1;
        EXPECT_EQ(pc::crt::wherey(), 5) << sequence + 1;
    }
}

// The interpreter's state is the console's own value for the run: a fresh run starts without
// the sequence the run before left half-collected and without its bold.
TEST(AnsiLocal, AFreshRunStartsWithoutTheLastRunsState) {
    feed(1, 1, "\x1b[1m\x1b[5");
    session::reset();
    for (char c : std::string("A\x1b[31m")) ansi_write_local(static_cast<std::uint8_t>(c));
    EXPECT_EQ(pc::video::cell_char(1, 3), 'A') << "the A is drawn, not taken as the old sequence's";
    EXPECT_EQ(pc::crt::text_attr() & 0x0F, 4) << "red, without the old bold";
}

TEST(AnsiLocal, ALongSequenceKeepsItsFirstFortyBytesAndStillEnds) {
    // 38 parameter bytes fit (ESC [ and 38 = 40); the rest are dropped; the row is 12.
    const std::string params = "12;" + std::string(35, '0') + "40;99";
    const Window w = feed(5, 5, "\x1b[" + params + "H" + "z");
    EXPECT_EQ(w.y, 12);
    EXPECT_EQ(w.x, 2) << "the column text was cut; it reads as 1, and z was drawn there";
}

}  // namespace
