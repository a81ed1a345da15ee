// The text window: writing with wrap and scroll, the cursor, the attribute, and the clear,
// insert and delete operations, all seen in video memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/memory/memory.h"
#include "pc/settings/settings.h"
#include "pc/video/video.h"
#include "tests/support/text_screen.h"

namespace {

using namespace pc;
using pc::video::cell_attr;
using pc::video::cell_char;

// Every test starts with the whole screen filled with '.' in attribute 07h, so that a
// write that strays outside its window shows.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::boot_full_window();
        crt::set_text_attr(0x07);
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                video::screen_cells()[((row - 1) * 80 + column - 1) * 2] = '.';
                video::screen_cells()[((row - 1) * 80 + column - 1) * 2 + 1] = 0x07;
            }
    }

    // The window's cells as text, one string per window row.
    static std::vector<std::string> window_rows() {
        const crt::Window w = crt::current_window();
        std::vector<std::string> rows;
        for (int row = w.top; row <= w.bottom; ++row) {
            std::string text;
            for (int column = w.left; column <= w.right; ++column)
                text += static_cast<char>(cell_char(column, row));
            rows.push_back(text);
        }
        return rows;
    }

    // True when every cell outside the window still holds the '.' of the fixture.
    static bool outside_untouched() {
        const crt::Window w = crt::current_window();
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                const bool inside =
                    column >= w.left && column <= w.right && row >= w.top && row <= w.bottom;
                if (!inside && (cell_char(column, row) != '.' || cell_attr(column, row) != 0x07))
                    return false;
            }
        return true;
    }
};

struct WriteCase {
    const char* name;
    crt::Window window;
    std::string text;
    std::vector<std::string> rows;  // the window afterwards
    int x, y;                       // the cursor afterwards
};

TEST_F(Window, WritingFollowsTheTextOutputRules) {
    const WriteCase cases[] = {
        {"wrap at the right column", {10, 5, 14, 7}, "abcdefg", {"abcde", "fg   ", "     "}, 3, 2},
        {"CR goes to the left column", {10, 5, 14, 7}, "abc\rX", {"Xbc  ", "     ", "     "}, 2, 1},
        {"LF goes down and keeps the column",
         {10, 5, 14, 7},
         "ab\nc",
         {"ab   ", "  c  ", "     "},
         4,
         2},
        {"BS moves left and erases nothing",
         {10, 5, 14, 7},
         "abc\b\bX",
         {"aXc  ", "     ", "     "},
         3,
         1},
        {"BS stops at the left column",
         {10, 5, 14, 7},
         "\b\bX\b\b\bY",
         {"Y    ", "     ", "     "},
         2,
         1},
        {"BS does not go back to the row above",
         {10, 5, 14, 7},
         "abcdef\b\b\bX",
         {"abcde", "X    ", "     "},
         2,
         2},
        {"LF at the bottom scrolls",
         {10, 5, 14, 7},
         "a\r\nb\r\nc\r\nd",
         {"b    ", "c    ", "d    "},
         2,
         3},
        {"the last cell of the window wraps and scrolls",
         {10, 5, 14, 7},
         "AAAAABBBBBCCCCC",
         {"BBBBB", "CCCCC", "     "},
         1,
         3},
        {"a one-row window scrolls on every line",
         {1, 10, 80, 10},
         "hello\r\nXY",
         {"XY" + std::string(78, ' ')},
         3,
         1},
        {"a one-cell window", {80, 25, 80, 25}, "ab", {" "}, 1, 1},
        {"control bytes show as glyphs",
         {10, 5, 14, 7},
         std::string("\x1b[2J\x0c", 5),
         {"\x1b[2J\x0c", "     ", "     "},
         1,
         2},
        {"byte 0 is a cell too",
         {10, 5, 14, 7},
         std::string("a\0b", 3),
         {std::string("a\0b  ", 5), "     ", "     "},
         4,
         1},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        crt::window(c.window.left, c.window.top, c.window.right, c.window.bottom);
        crt::clrscr();
        crt::write(c.text);
        EXPECT_EQ(window_rows(), c.rows);
        EXPECT_EQ(crt::wherex(), c.x);
        EXPECT_EQ(crt::wherey(), c.y);
        EXPECT_TRUE(outside_untouched());
    }
}

TEST_F(Window, BelSoundsAndMovesNothing) {
    crt::gotoxy(5, 5);
    const unsigned bells = video::bell_count();
    crt::write_char(7);
    EXPECT_EQ(video::bell_count(), bells + 1);
    EXPECT_EQ(crt::wherex(), 5);
    EXPECT_EQ(cell_char(5, 5), '.');
}

TEST_F(Window, CellsGoToVideoMemoryWithTheAttribute) {
    crt::set_text_attr(0x1E);
    crt::gotoxy(80, 25);
    crt::write_char('Z');  // the last cell of the screen: the screen scrolls up after it
    std::uint8_t* cell = far_ptr(kColorSegment, ((23 * 80) + 79) * 2);
    EXPECT_EQ(cell[0], 'Z');
    EXPECT_EQ(cell[1], 0x1E);
    EXPECT_EQ(*far_ptr(kColorSegment, ((24 * 80) + 79) * 2), ' ');
    crt::gotoxy(3, 2);
    crt::write_char('Q');
    EXPECT_EQ(*far_ptr(kColorSegment, (80 + 2) * 2), 'Q');
}

TEST_F(Window, MonochromeAdapterGetsTheCellsAtB000) {
    testing_support::boot_full_window(VideoKind::mono);
    crt::write("M");
    EXPECT_EQ(*far_ptr(kMonoSegment, 0), 'M');
    EXPECT_EQ(*far_ptr(kColorSegment, 0), ' ');
}

TEST_F(Window, ScrolledInRowTakesTheCurrentAttribute) {
    crt::window(1, 3, 80, 23);
    crt::clrscr();
    crt::gotoxy(1, 21);
    crt::write("last");
    crt::set_text_attr(0x1F);
    crt::write("\r\n");
    EXPECT_EQ(cell_char(1, 22), 'l');
    EXPECT_EQ(cell_attr(1, 22), 0x07);
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(cell_char(column, 23), ' ');
        EXPECT_EQ(cell_attr(column, 23), 0x1F);
    }
    EXPECT_EQ(cell_char(1, 24), '.');  // the status rows stay as they were
}

TEST_F(Window, WritelnEndsTheLine) {
    crt::window(5, 5, 20, 10);
    crt::writeln("ab");
    EXPECT_EQ(crt::wherex(), 1);
    EXPECT_EQ(crt::wherey(), 2);
    crt::writeln();
    EXPECT_EQ(crt::wherey(), 3);
}

TEST_F(Window, MovesOutsideTheWindowAreIgnored) {
    crt::window(10, 5, 20, 8);  // 11 columns, 4 rows
    crt::gotoxy(3, 2);
    const int outside[][2] = {{0, 1}, {1, 0}, {12, 1}, {1, 5}, {-1, -1}, {12, 5}, {100, 100}};
    for (const auto& move : outside) {
        crt::gotoxy(move[0], move[1]);
        EXPECT_EQ(crt::wherex(), 3) << move[0] << "," << move[1];
        EXPECT_EQ(crt::wherey(), 2) << move[0] << "," << move[1];
    }
    crt::gotoxy(11, 4);  // the bottom right corner is inside
    EXPECT_EQ(crt::wherex(), 11);
    EXPECT_EQ(crt::wherey(), 4);
    EXPECT_EQ(bios::cursor_column(), 20);
    EXPECT_EQ(bios::cursor_row(), 8);
}

TEST_F(Window, InvalidWindowsAreIgnoredAndAValidOneHomesTheCursor) {
    crt::window(10, 5, 20, 8);
    crt::gotoxy(4, 3);
    const crt::Window invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                                   {1, 1, 80, 26}, {5, 1, 4, 25},  {1, 6, 80, 5}};
    for (const crt::Window& w : invalid) {
        crt::window(w.left, w.top, w.right, w.bottom);
        const crt::Window now = crt::current_window();
        EXPECT_EQ(now.left, 10);
        EXPECT_EQ(now.top, 5);
        EXPECT_EQ(now.right, 20);
        EXPECT_EQ(now.bottom, 8);
        EXPECT_EQ(crt::wherex(), 4);
        EXPECT_EQ(crt::wherey(), 3);
    }
    crt::window(1, 3, 80, 23);
    EXPECT_EQ(crt::wherex(), 1);
    EXPECT_EQ(crt::wherey(), 1);
    EXPECT_EQ(bios::cursor_row(), 3);
}

struct RowCase {
    const char* name;
    void (*operation)();
    int y;                          // the cursor row when the operation runs
    std::vector<std::string> rows;  // the window afterwards
};

TEST_F(Window, ClearInsertAndDeleteWorkInsideTheWindow) {
    const RowCase cases[] = {
        {"clear to end of line", crt::clreol, 2, {"aaaaa", "bb   ", "ccccc", "ddddd"}},
        {"insert line", crt::insline, 2, {"aaaaa", "     ", "bbbbb", "ccccc"}},
        {"insert line at the bottom", crt::insline, 4, {"aaaaa", "bbbbb", "ccccc", "     "}},
        {"delete line", crt::delline, 2, {"aaaaa", "ccccc", "ddddd", "     "}},
        {"delete line at the top", crt::delline, 1, {"bbbbb", "ccccc", "ddddd", "     "}},
        {"clear window", crt::clrscr, 3, {"     ", "     ", "     ", "     "}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        crt::window(10, 5, 14, 8);
        for (int row = 5; row <= 8; ++row)
            for (int column = 10; column <= 14; ++column)
                video::screen_cells()[((row - 1) * 80 + column - 1) * 2] =
                    static_cast<std::uint8_t>('a' + row - 5);
        crt::set_text_attr(0x4E);
        crt::gotoxy(3, c.y);
        c.operation();
        EXPECT_EQ(window_rows(), c.rows);
        EXPECT_TRUE(outside_untouched());
        // Blanked cells take the current attribute, kept ones keep theirs.
        for (int row = 5; row <= 8; ++row)
            for (int column = 10; column <= 14; ++column)
                EXPECT_EQ(cell_attr(column, row), cell_char(column, row) == ' ' ? 0x4E : 0x07);
    }
}

TEST_F(Window, ClearLeavesTheCursorHomeAndRowOperationsLeaveItInPlace) {
    crt::window(10, 5, 14, 8);
    crt::gotoxy(3, 2);
    crt::insline();
    crt::delline();
    crt::clreol();
    EXPECT_EQ(crt::wherex(), 3);
    EXPECT_EQ(crt::wherey(), 2);
    crt::clrscr();
    EXPECT_EQ(crt::wherex(), 1);
    EXPECT_EQ(crt::wherey(), 1);
}

TEST(TextColours, ForegroundClearsBlinkUnlessAsked) {
    struct Case {
        std::uint8_t start;
        void (*set)(std::uint8_t);
        std::uint8_t value, expected;
    };
    const Case cases[] = {
        {0x9E, crt::text_color, 4, 0x14},        // blink cleared, background kept
        {0x9E, crt::text_color, 4 + 128, 0x94},  // blink asked for
        {0x1E, crt::text_color, 15, 0x1F},
        {0x9E, crt::text_background, 6, 0xEE},   // foreground and blink kept
        {0x1E, crt::text_background, 15, 0x7E},  // backgrounds are 0-7
    };
    for (const Case& c : cases) {
        crt::set_text_attr(c.start);
        c.set(c.value);
        EXPECT_EQ(crt::text_attr(), c.expected) << std::hex << int{c.start} << " " << int{c.value};
    }
}

}  // namespace
