// Control bytes from outside, shown: a text file's stand-in and the terminal's escape; and
// bytes of no known text (a device's), every one outside printable ASCII escaped.
#include "pc/messages/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(ControlBytes, EachFormShowsWhatWouldActAndKeepsTheRest) {
    const struct {
        const char* what;
        std::string text;
        std::string in_text_file;
        std::string on_terminal;
    } cases[] = {
        {"plain text and a DOS path", "C:\\DOOR\\QRIX_BAD.FON", "C:\\DOOR\\QRIX_BAD.FON",
         "C:\\DOOR\\QRIX_BAD.FON"},
        {"a Ctrl-Z, which ends a DOS text file", "JOHN\x1ASMITH", "JOHN?SMITH", "JOHN\\x1ASMITH"},
        {"CR and LF, which end a line", "ONE\r\nTWO", "ONE??TWO", "ONE\\x0D\\x0ATWO"},
        {"NUL, TAB and the last control below the blank", "\0\t\x1F "s, "??? ", "\\x00\\x09\\x1F "},
        {"an OSC title sequence", "JOHN \x1B]0;PWNED\x07SMITH", "JOHN ?]0;PWNED?SMITH",
         "JOHN \\x1B]0;PWNED\\x07SMITH"},
        {"a DCS, with its ESC \\ ending", "\x1BP1$r\x1B\\", "?P1$r?\\", "\\x1BP1$r\\x1B\\"},
        {"DEL", "A\x7F", "A?", "A\\x7F"},
        // 80h to 9Fh are the code page's letters in a text file (Ç, ü ... ƒ), and 8-bit
        // controls (9Bh CSI, 90h DCS, 9Dh OSC) to a terminal.
        {"8-bit CSI, DCS and OSC",
         "\x9B"
         "2J\x90q\x9D",
         "\x9B"
         "2J\x90q\x9D",
         "\\x9B2J\\x90q\\x9D"},
        {"the ends of the 8-bit range", "\x7E\x80\x9F\xA0", "\x7E\x80\x9F\xA0",
         "\x7E\\x80\\x9F\xA0"},
        {"box characters and the last byte", "\xDA\xC4\xBF\xFF", "\xDA\xC4\xBF\xFF",
         "\xDA\xC4\xBF\xFF"},
        {"nothing", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::text_file_line(c.text), c.in_text_file) << c.what;
        EXPECT_EQ(pc::text_file_line(c.text).size(), c.text.size()) << c.what << ": one for one";
        EXPECT_EQ(pc::terminal_line(c.text), c.on_terminal) << c.what;
    }
}

// A modem heard at the wrong rate sends any byte: each one outside printable ASCII is shown,
// so none is taken for a character of the terminal's codeset.
TEST(ControlBytes, ADevicesBytesShowEveryByteOutsidePrintableAscii) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"\r\nOK\r\n", "\\x0D\\x0AOK\\x0D\\x0A"},
        {"\xF8}\x8C\x8CwZ>", "\\xF8}\\x8C\\x8CwZ>"},
        {" ~\x7F\xA0\xFF", " ~\\x7F\\xA0\\xFF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::ascii_line(c.bytes), c.shown) << c.shown;
}

}  // namespace
