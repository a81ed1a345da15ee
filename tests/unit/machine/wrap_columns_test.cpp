// The programs' lines at 80 columns: broken between words, never inside one (a path too
// long for a line after a slash or a backslash), continuation lines indented, a message's
// own leading blanks kept, and the same from the form that allocates nothing (a signal
// handler's).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pc/messages/console_messages.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string without_blanks(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

TEST(WrapColumns, BreaksBetweenWordsOnlyAndIndentsTheContinuation) {
    const std::string finding =
        "note COM2 (rfc2217:127.0.0.1:3001): host 127.0.0.1, port 3001; the server is not "
        "contacted by the check (the door connects to it when it starts)";
    const struct {
        const char* name;
        std::string text;
        std::size_t width, indent;
        std::vector<std::string> lines;
    } cases[] = {
        {"a short line stays",
         "ok   QRIX100.DAT: 390 bytes, read",
         80,
         5,
         {"ok   QRIX100.DAT: 390 bytes, read"}},
        {"exactly the width stays one line",
         std::string(76, 'a') + " bcd",
         80,
         2,
         {std::string(76, 'a') + " bcd"}},
        {"a finding broken under its text",
         finding,
         80,
         5,
         {"note COM2 (rfc2217:127.0.0.1:3001): host 127.0.0.1, port 3001; the server is not",
          "     contacted by the check (the door connects to it when it starts)"}},
        {"a word longer than a line stands alone",
         "see " + std::string(90, 'x') + " here",
         80,
         2,
         {"see", "  " + std::string(90, 'x'), "  here"}},
        {"a path longer than a line is broken after its slashes",
         "fail COM1 (tty:/srv/" + std::string(40, 'b') + "/" + std::string(30, 'c') +
             "/ttyS0): is not there",
         80,
         5,
         {"fail COM1 (tty:/srv/" + std::string(40, 'b') + "/",
          "     " + std::string(30, 'c') + "/ttyS0): is not there"}},
        {"a DOS path likewise, after its backslashes",
         "ok   C:\\" + std::string(50, 'D') + "\\" + std::string(30, 'E') + "\\QRIX100.DAT: read",
         80,
         5,
         {"ok   C:\\" + std::string(50, 'D') + "\\",
          "     " + std::string(30, 'E') + "\\QRIX100.DAT: read"}},
        {"the message's own leading blanks stay",
         "     E1 V1 &C1 &D2",
         80,
         7,
         {"     E1 V1 &C1 &D2"}},
        {"blanks between words on a line stay, those at a break go",
         "a  b   c",
         4,
         0,
         {"a  b", "c"}},
        {"nothing but blanks", "   ", 80, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrapped = pc::wrap_columns(c.text, c.width, c.indent);
        EXPECT_EQ(lines_of(wrapped), c.lines);
        // Nothing but blanks comes or goes.
        EXPECT_EQ(without_blanks(wrapped), without_blanks(c.text)) << "a character was lost";
        if (c.text.find_first_of("/\\") == std::string::npos) {
            EXPECT_EQ(words_of(wrapped), words_of(c.text)) << "a word was cut";
        }
        char out[512];
        const std::size_t n = pc::wrap_columns_to(c.text, out, sizeof out, c.width, c.indent);
        EXPECT_EQ(std::string(out, n), wrapped);
    }
}

TEST(WrapColumns, TheAllocationFreeFormStopsAtItsRoom) {
    char out[8];
    const std::size_t n = pc::wrap_columns_to("quorix10: the result file", out, sizeof out);
    EXPECT_EQ(std::string(out, n), "quorix10");
}

TEST(WrapColumns, AProgramLineStartsWithTheProgramsName) {
    EXPECT_EQ(pc::program_line("COM2: ..."), "quorix10: COM2: ...");
    pc::set_program_name("qrixcfg");
    EXPECT_EQ(pc::program_line("saved"), "qrixcfg: saved");
    pc::set_program_name("quorix10");
}

}  // namespace
