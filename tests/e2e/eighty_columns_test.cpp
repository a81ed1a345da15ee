// What the programs print for the sysop fits an 80-column terminal: each program's usage,
// option mistakes, the rehearsals' reports (--check, --dry-run, --test-line), the door's own
// messages and its error lines on standard error, qrixcfg's refusal, mkbbs's and modemsim's
// mistakes. Each is run as a sysop runs it, on a sample tree in a directory with a long name
// (so that paths push findings past 80 columns), and each line of standard output and
// standard error is laid on an 80-column terminal: a line longer than that fails, naming the
// word the terminal would cut in two ("con|tacted").
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A sample tree whose host directory has a long name.
struct LongTree {
    LongTree() {
        testing_support::make_dirs(c());
        testing_support::write_tree(testing_support::sample_bbs(c()));
    }
    std::string c() const { return dir / "a-bulletin-board-system-with-a-long-directory-name/c"; }
    std::string door() const { return c() + "/DOOR"; }
    testing_support::TempDir dir;
};

// The program with the arguments in the directory, with the settings, standard input from
// /dev/null; what it wrote to standard output and error.
testing_support::ChildResult run(const std::string& cwd, const std::vector<std::string>& argv,
                                 const Settings& settings) {
    return testing_support::run_in_child([&] {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
        testing_support::exec_program(argv);
    });
}

// The columns a line takes on a terminal: one a character (a UTF-8 sequence is one).
std::size_t columns(const std::string& line) {
    std::size_t n = 0;
    for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The text's lines that an 80-column terminal would fold, each with the place it folds at:
// "... con|tacted ..." when the fold cuts a word in two, "... the |server" otherwise.
std::vector<std::string> folded_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (columns(line) <= 80) continue;
        std::size_t at = 0;  // the byte where the 81st column starts
        for (std::size_t col = 0; at < line.size(); ++at)
            if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80 && col++ == 80) break;
        const bool cut = line[at - 1] != ' ' && line[at] != ' ';
        const std::size_t from = at > 30 ? at - 30 : 0;
        out.push_back(std::to_string(columns(line)) + " columns" + (cut ? ", a word cut: " : ": ") +
                      line.substr(from, at - from) + "|" + line.substr(at, 20));
    }
    return out;
}

TEST(EightyColumns, EveryReportUsageAndMessageFitsTheTerminal) {
    LongTree tree;
    const Settings door = {{"QUORIX_DRIVE_C", tree.c()},
                           {"QUORIX_COM2", "rfc2217:127.0.0.1:9"},
                           {"QUORIX_CONSOLE", "headless"}};
    const std::string q = QUORIX10_PROGRAM;
    const struct {
        const char* what;
        std::string cwd;
        std::vector<std::string> argv;
        Settings settings;
    } runs[] = {
        {"quorix10 --help", tree.door(), {q, "--help"}, {}},
        {"qrixcfg --help", tree.door(), {QRIXCFG_PROGRAM, "--help"}, {}},
        {"mkbbs --help", tree.door(), {MKBBS_PROGRAM, "--help"}, {}},
        {"modemsim --help", tree.door(), {MODEMSIM_PROGRAM, "--help"}, {}},
        {"quorix10, an option mistake",
         tree.door(),
         {q, "--dry-run", "1-800-555-0199-ext-12345"},
         {}},
        {"quorix10, a --test-line mistake", tree.door(), {q, "--test-line", "2", "9600bps"}, {}},
        {"mkbbs, --drive without its letter",
         tree.door(),
         {MKBBS_PROGRAM, "--drive", tree.c()},
         {}},
        {"modemsim, a bad option", tree.door(), {MODEMSIM_PROGRAM, "--port", "http"}, {}},
        {"--check", tree.door(), {q, "--check"}, door},
        {"--check without QUORIX_DRIVE_C", tree.door(), {q, "--check"}, {}},
        {"--check, COM1 on a device that is not there",
         tree.door(),
         {q, "--check"},
         {{"QUORIX_DRIVE_C", tree.c()}, {"QUORIX_COM1", "tty:" + tree.c() + "/no-such-tty"}}},
        {"--dry-run, the callback approved",
         tree.door(),
         {q, "--dry-run", "555-123-4567", "123"},
         door},
        {"--dry-run, long distance",
         tree.door(),
         {q, "--dry-run", "212", "555", "0000", "123"},
         door},
        {"--test-line, a refused connection", tree.door(), {q, "--test-line", "2"}, door},
        {"--test-line, no setting", tree.door(), {q, "--test-line", "3"}, door},
        {"--test-line, a device that is not there",
         tree.door(),
         {q, "--test-line", "1"},
         {{"QUORIX_COM1", "tty:" + tree.c() + "/no-such-tty"}}},
        {"the door, its port unreachable and its user number not a number",
         tree.door(),
         {q, "2400", "45", "abc", "0", "2"},
         door},
        {"the door, a setting it cannot use",
         tree.door(),
         {q, "2400", "45", "123", "0", "2"},
         {{"QUORIX_CONSOLE", "sometimes"}}},
        {"the door, a result file that cannot be written",
         tree.door(),
         {q, "2400", "45", "123", "0"},
         {{"QUORIX_DRIVE_C", tree.c()},
          {"QUORIX_CONSOLE", "headless"},
          {"QUORIX_RESULT", tree.c()}}},
        {"the door outside every drive",
         tree.dir.path(),
         {q, "2400", "45", "123", "0", "2"},
         {{"QUORIX_DRIVE_C", tree.c()}}},
        {"qrixcfg without a terminal", tree.door(), {QRIXCFG_PROGRAM}, {}},
    };
    for (const auto& r : runs) {
        const auto result = run(r.cwd, r.argv, r.settings);
        EXPECT_NE(result.out + result.err, "") << r.what << ": printed nothing to look at";
        for (const std::string& text : {result.out, result.err})
            EXPECT_THAT(folded_lines(text), ::testing::IsEmpty()) << r.what << ":\n" << text;
    }
}

// The check itself: a line past 80 columns is found, and a fold inside a word is named.
TEST(EightyColumns, ALineTooLongIsFoundWithTheWordItCuts) {
    const std::string line80(80, 'x');
    EXPECT_THAT(folded_lines(line80 + "\n" + "\xE2\x96\x91" + std::string(79, 'y')),
                ::testing::IsEmpty());
    const std::string cut = std::string(76, 'a') + " contacted by the check";
    EXPECT_THAT(folded_lines(cut),
                ::testing::ElementsAre(::testing::HasSubstr(
                    "99 columns, a word cut: " + std::string(26, 'a') + " con|tacted by the che")));
    const std::string between = std::string(80, 'b') + " next";
    EXPECT_THAT(folded_lines(between),
                ::testing::ElementsAre(::testing::HasSubstr("85 columns: ")));
}

}  // namespace
