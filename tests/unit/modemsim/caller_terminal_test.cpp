// The caller's terminal in modemsim: the door's bytes as a PC with ANSI.SYS shows them, in
// the bytes of a UTF-8 ANSI terminal.
#include "tools/modemsim/caller_terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using modemsim::CallerTerminal;

struct Case {
    const char* what;
    std::string door;      // what the door sends
    std::string terminal;  // what the terminal gets
};

const Case kCases[] = {
    {"a clear screen homes the cursor", "You Need to \x1b[2J\x1b[1;33m   Welcome",
     "You Need to \x1b[2J\x1b[H\x1b[1;33m   Welcome"},
    {"a form feed clears and homes",
     "A\x0C"
     "B",
     "A\x1b[H\x1b[2JB"},
    {"the other erases, moves and colours as they are",
     "\x1b[J\x1b[K\x1b[10;5H\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[5f\x1b[s\x1b[u\x1b[0;1;44m",
     "\x1b[J\x1b[K\x1b[10;5H\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[5f\x1b[s\x1b[u\x1b[0;1;44m"},
    {"the cursor report, not the other reports", "\x1b[6n\x1b[5n\x1b[c", "\x1b[6n"},
    {"line wrap, not the video modes", "\x1b[=7l\x1b[?7h\x1b[=3h\x1b[?1049h", "\x1b[?7l\x1b[?7h"},
    {"a key reassignment is read and ignored", "\x1b[0;68;\"DIR\";13pA", "A"},
    {"sequences of other terminals are dropped", "\x1b[2 q\x1b[>c\x1b[38;5;196m!\x1b[1;2r",
     "\x1b[38;5;196m!"},
    {"an ESC that starts no sequence is a glyph", "\x1b]2;owned\x07\x1b(0q",
     "\u2190]2;owned\x07\u2190(0q"},
    {"a control code cuts a sequence short",
     "\x1b[1;3\x0E"
     "X",
     "\u266BX"},
    {"parameters past any sequence's are dropped", "\x1b[" + std::string(40, '1') + "mX", "X"},
    {"the terminal's control codes, NUL as padding", std::string("\x07\x08\x09\r\n\0Z", 7),
     "\x07\x08\x09\r\nZ"},
    {"other control codes as their glyphs", "\x01\x0E\x0F\x1A\x7F",
     "\u263A\u266B\u263C\u2192\u2302"},
    {"code page 437 as UTF-8", "\xC9\xCD\xBB \x82\xB2\xFF",
     "\u2554\u2550\u2557 \u00E9\u2593\u00A0"},
};

TEST(CallerTerminal, ShowsTheDoorAsAnsiSysDoes) {
    for (const Case& c : kCases) {
        CallerTerminal whole;
        EXPECT_EQ(whole.show(c.door), c.terminal) << c.what;
        // A byte at a time, as a line at a low rate brings it: the same.
        CallerTerminal bytewise;
        std::string shown;
        for (const char b : c.door) shown += bytewise.show(std::string(1, b));
        EXPECT_EQ(shown, c.terminal) << c.what << ", a byte at a time";
    }
}

TEST(CallerTerminal, AnUnclosedQuoteGivesTheScreenBack) {
    CallerTerminal t;
    EXPECT_EQ(t.show("\x1b[0;\"" + std::string(100, 'x')), "");
    const std::string rest = t.show(std::string(200, 'y') + "\r\nHello");
    EXPECT_NE(rest.find("y\r\nHello"), std::string::npos) << rest;
    EXPECT_LT(rest.size(), 200u) << "the quote's first 256 bytes are the sequence's";
}

}  // namespace
