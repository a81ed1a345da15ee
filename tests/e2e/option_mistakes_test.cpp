// Options never start the door, and the editor refuses what it cannot serve. An option
// mistake of either program ends with 64, one line naming it and the usage on standard
// error, and nothing written: the tree stays byte for byte, no Quorix.Err, no result file,
// no connection to the line. --dry-run takes its number as one word as it stands, or as
// the words of the ten digits a caller types. qrixcfg without a terminal that can hold its
// screen ends at once with exit code 1 and its one line, creating nothing.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/door_launch.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::unwrapped;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// The sample BBS in a directory of its own.
struct SampleTree {
    SampleTree() { testing_support::write_tree(testing_support::sample_bbs(dir / "c")); }
    std::string door() const { return dir / "c/DOOR"; }
    testing_support::TempDir dir;
};

// A program with the arguments in the tree's door directory, with its drive C:, a result
// file in the tree and COM2 on a port nothing listens on, standard input from /dev/null.
testing_support::ChildResult program(const SampleTree& tree, const char* path,
                                     const std::vector<std::string>& args,
                                     const Settings& settings = {}) {
    return testing_support::run_in_child([&] {
        if (chdir(tree.door().c_str()) != 0) _exit(120);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        setenv("QUORIX_DRIVE_C", (tree.dir / "c").c_str(), 1);
        setenv("QUORIX_RESULT", (tree.dir / "c/RESULT.BAT").c_str(), 1);
        setenv("QUORIX_COM2", "rfc2217:127.0.0.1:9", 1);
        for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::exec_program(argv);
    });
}

TEST(OptionMistakes, EachEndsWith64NamingItAndWritesNothing) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string problem;  // standard error's first line
    } cases[] = {
        {QUORIX10_PROGRAM, {"--verbose"}, "quorix10: unknown option \"--verbose\""},
        {QUORIX10_PROGRAM, {"-x", "2400", "45", "123", "1"}, "quorix10: unknown option \"-x\""},
        {QUORIX10_PROGRAM, {"-"}, "quorix10: unknown option \"-\""},
        {QUORIX10_PROGRAM,
         {"--check", "--verbose"},
         "quorix10: --check takes no argument: \"--verbose\""},
        {QUORIX10_PROGRAM, {"--help", "me"}, "quorix10: --help takes no argument: \"me\""},
        {QUORIX10_PROGRAM, {"-h", "me"}, "quorix10: -h takes no argument: \"me\""},
        {QUORIX10_PROGRAM,
         {"--version", "2400"},
         "quorix10: --version takes no argument: \"2400\""},
        {QUORIX10_PROGRAM, {"--dry-run"}, "quorix10: --dry-run needs a NUMBER"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "312", "555"},
         "quorix10: --dry-run: the number in several words holds 6 digits, where a caller types "
         "ten (give another form as one word)"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "312", "555", "01477"},
         "quorix10: --dry-run: \"01477\" takes the number past the ten digits a caller types"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "555-123-4567", "0"},
         "quorix10: --dry-run: the user \"0\" is not a record number from 1 to 32767"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "555-123-4567", "JOHN"},
         "quorix10: --dry-run: the user \"JOHN\" is not a record number from 1 to 32767"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "555-123-4567", "123", "9"},
         "quorix10: --dry-run: \"9\" is one word too many (NUMBER [USER])"},
        // Five words in all: the door's parameter count, which never starts the door.
        {QUORIX10_PROGRAM,
         {"--dry-run", "312", "555", "0147", "123", "x"},
         "quorix10: --dry-run: \"x\" is one word too many (NUMBER [USER])"},
        {QUORIX10_PROGRAM,
         {"--dry-run", "1-800-555-0199-ext-12345"},
         "quorix10: --dry-run: the number \"1-800-555-0199-ext-12345\" is longer than the 18 "
         "characters the door keeps of one"},
        {QUORIX10_PROGRAM,
         {"--check\x1b]0;x\a"},
         "quorix10: unknown option \"--check\\x1B]0;x\\x07\""},
        {QUORIX10_PROGRAM, {"--test-line"}, "quorix10: --test-line needs a COM port N from 1 to 4"},
        {QUORIX10_PROGRAM,
         {"--test-line", "5"},
         "quorix10: --test-line: \"5\" is not a COM port from 1 to 4"},
        {QUORIX10_PROGRAM,
         {"--test-line", "COM2"},
         "quorix10: --test-line: \"COM2\" is not a COM port from 1 to 4"},
        {QUORIX10_PROGRAM,
         {"--test-line", "2", "9600bps"},
         "quorix10: --test-line: the rate \"9600bps\" is not a rate from 50 to 115200 bps"},
        {QUORIX10_PROGRAM,
         {"--test-line", "2", "230400"},
         "quorix10: --test-line: the rate \"230400\" is not a rate from 50 to 115200 bps"},
        {QUORIX10_PROGRAM,
         {"--test-line", "2", "2400", "now"},
         "quorix10: --test-line: \"now\" is one word too many (N [BAUD])"},
        {QRIXCFG_PROGRAM, {"--verbose"}, "qrixcfg: unknown option \"--verbose\""},
        {QRIXCFG_PROGRAM,
         {"QRIX100.DAT"},
         "qrixcfg: unknown word \"QRIX100.DAT\" (qrixcfg takes none)"},
        {QRIXCFG_PROGRAM, {"--help", "me"}, "qrixcfg: --help takes no argument: \"me\""},
        {QRIXCFG_PROGRAM, {"--version", "2400"}, "qrixcfg: --version takes no argument: \"2400\""},
        {QRIXCFG_PROGRAM, {"-V", "x"}, "qrixcfg: -V takes no argument: \"x\""},
    };
    for (const auto& c : cases) {
        SampleTree tree;
        const auto before = testing_support::tree_bytes(tree.dir.path());
        const std::string usage = program(tree, c.program, {"--help"}).out;
        const auto r = program(tree, c.program, c.args);
        const std::string what = c.problem;
        EXPECT_EQ(r.exit_code, 64) << what << "\n" << r.out << r.err;
        // The mistake's line broken between words at 80 columns, then the usage.
        EXPECT_EQ(unwrapped(r.err), unwrapped(c.problem + "\n" + usage)) << what;
        EXPECT_TRUE(r.err.ends_with("\n" + usage)) << what;
        for (const std::string& line : lines_of(r.err))
            EXPECT_LE(line.size(), 80u) << what << ": " << line;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(testing_support::tree_bytes(tree.dir.path()), before)
            << what << ": no Quorix.Err, no result file, no QRIX100.DAT, nothing";
    }
}

TEST(OptionMistakes, HelpIsTheUsageOnStandardOutput) {
    for (const char* path : {QUORIX10_PROGRAM, QRIXCFG_PROGRAM}) {
        SampleTree tree;
        const auto help = program(tree, path, {"--help"});
        const auto h = program(tree, path, {"-h"});
        EXPECT_EQ(help.exit_code, 0) << path;
        EXPECT_THAT(help.out, StartsWith("Usage: ")) << path;
        EXPECT_EQ(h.exit_code, 0) << path;
        EXPECT_EQ(h.out, help.out) << path;
        EXPECT_EQ(h.err, "") << path;
    }
}

TEST(OptionMistakes, DryRunTakesItsNumberInOneWordOrInTheTenDigitsACallerTypes) {
    const struct {
        std::vector<std::string> words;
        std::string screening;  // the account's first line
    } cases[] = {
        {{"555-123-4567"}, "screening \"555-123-4567\" for FRED FOX #1"},
        {{"555-123-4567", "123"}, "screening \"555-123-4567\" for JOHN SMITH #123"},
        {{"312", "555", "0147", "123"}, "screening \"312-555-0147\" for JOHN SMITH #123"},
        {{"555", "123-4567", "124"}, "screening \"555-123-4567\" for MARY JONES #124"},
        // One word stands as it is: a user record's own form.
        {{"(555) 123-4567"}, "screening \"(555) 123-4567\" for FRED FOX #1"},
        {{"5551234567", "123"}, "screening \"5551234567\" for JOHN SMITH #123"},
        {{"555-1234"}, "screening \"555-1234\" for FRED FOX #1"},
    };
    for (const auto& c : cases) {
        SampleTree tree;
        std::vector<std::string> args = {"--dry-run"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto r = program(tree, QUORIX10_PROGRAM, args);
        EXPECT_EQ(r.exit_code, 0) << c.screening << "\n" << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.screening + "\n")) << r.out;
    }
}

// qrixcfg on a pseudo-terminal of the size, in an empty directory of the tree, with the
// settings; its exit code (-1 when it did not end by itself) and all the terminal showed.
struct Shown {
    int code = -1;
    std::string text;
};
Shown qrixcfg_on_a_terminal(const SampleTree& tree, int rows, int columns, const Settings& settings,
                            bool output_to_a_file = false) {
    const std::string here = tree.dir / "c/EMPTY";
    testing_support::make_dirs(here);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir(here.c_str()) != 0) _exit(120);
        if (output_to_a_file) dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        setenv("QUORIX_DRIVE_C", (tree.dir / "c").c_str(), 1);
        setenv("TERM", "xterm", 1);
        unsetenv("QUORIX_CONSOLE");
        for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
        testing_support::exec_program({QRIXCFG_PROGRAM});
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    Shown shown;
    for (int waited = 0; waited < 10'000; waited += 10) {
        e2e::drain_terminal(master, &shown.text);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            e2e::drain_terminal(master, &shown.text);
            shown.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        usleep(10'000);
    }
    if (shown.code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(master);
    return shown;
}

TEST(EditorRefusals, WithoutATerminalItEndsAtOnceWithItsLine) {
    const std::string line = "qrixcfg: the editor needs a terminal of at least 80x25: ";
    // A terminal type that cannot draw the screen is named with the types that can.
    const std::string set_term =
        "; set TERM to a type that can, such as xterm-256color, screen, tmux-256color or linux "
        "(the one your terminal emulates): export TERM=xterm-256color, or TERM=xterm-256color "
        "qrixcfg";
    {
        // Standard input from /dev/null.
        SampleTree tree;
        std::filesystem::remove(tree.door() + "/QRIX100.DAT");
        const auto r = program(tree, QRIXCFG_PROGRAM, {});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(unwrapped(r.err), line + "standard input is not a terminal\n");
        EXPECT_FALSE(testing_support::host_exists(tree.door() + "/QRIX100.DAT"));
    }
    const struct {
        const char* what;
        int rows, columns;
        Settings settings;
        bool output_to_a_file;
        std::string reason;
    } cases[] = {
        {"TERM=dumb",
         25,
         80,
         {{"TERM", "dumb"}},
         false,
         "the terminal type \"dumb\" cannot place the cursor" + set_term},
        {"an unknown terminal",
         25,
         80,
         {{"TERM", "quorix-no-such-terminal"}},
         false,
         "the terminal type \"quorix-no-such-terminal\" is not in the terminal database" +
             set_term},
        {"no TERM", 25, 80, {{"TERM", ""}}, false, "no terminal type is set (TERM)" + set_term},
        {"headless",
         25,
         80,
         {{"QUORIX_CONSOLE", "headless"}},
         false,
         "the console is set headless"},
        {"a terminal of 24 rows", 24, 80, {}, false, "this one is 80x24"},
        {"a terminal of 79 columns", 50, 79, {}, false, "this one is 79x50"},
        {"standard output not a terminal", 25, 80, {}, true, "standard output is not a terminal"},
    };
    for (const auto& c : cases) {
        SampleTree tree;
        const Shown shown =
            qrixcfg_on_a_terminal(tree, c.rows, c.columns, c.settings, c.output_to_a_file);
        EXPECT_EQ(shown.code, 1) << c.what << "\n" << shown.text;
        std::string text;  // as written, the terminal's CR LF line ends taken back to LF
        for (const char ch : shown.text)
            if (ch != '\r') text += ch;
        EXPECT_THAT(unwrapped(text), HasSubstr(line + c.reason + "\n")) << c.what;
        for (const std::string& l : lines_of(text)) EXPECT_LE(l.size(), 80u) << c.what << ": " << l;
        EXPECT_FALSE(testing_support::host_exists(tree.dir / "c/EMPTY/QRIX100.DAT")) << c.what;
    }
    // The same terminal at 80x25 is served: the editor draws its screen (and is ended here).
    SampleTree tree;
    testing_support::make_dirs(tree.dir / "c/EMPTY");
    winsize size{25, 80, 0, 0};
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir((tree.dir / "c/EMPTY").c_str()) != 0) _exit(120);
        setenv("QUORIX_DRIVE_C", (tree.dir / "c").c_str(), 1);
        setenv("TERM", "xterm", 1);
        unsetenv("QUORIX_CONSOLE");
        testing_support::exec_program({QRIXCFG_PROGRAM});
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string text;
    for (int waited = 0; waited < 10'000 && text.find("Make Changes") == std::string::npos;
         waited += 10) {
        e2e::drain_terminal(master, &text);
        usleep(10'000);
    }
    EXPECT_THAT(text, HasSubstr("Make Changes - (A-Y), [ESC]=Quit [?]"));
    kill(pid, SIGTERM);
    e2e::wait_door(pid, 10'000);
    close(master);
}

}  // namespace
