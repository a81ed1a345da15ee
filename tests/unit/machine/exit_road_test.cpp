// The exit road: steps newest first, each once; nested ends; fatal I/O reports; signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/exit/result_file.h"
#include "pc/machine/machine.h"
#include "pc/messages/console_messages.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::run_in_child;

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void boot_plain() {
    pc::Settings s;
    s.virtual_clock = true;
    pc::boot(s);
}

TEST(ExitRoad, StepsRunOnceNewestFirstThenTheProcessExitsWithTheCode) {
    const auto r = run_in_child([] {
        boot_plain();
        pc::add_exit_step([] { say("driver;"); });
        pc::add_exit_step([] {
            say("handler(");
            say(std::to_string(pc::exit_code()).c_str());
            say(");");
        });
        pc::terminate(13);
    });
    EXPECT_EQ(r.exit_code, 13);
    EXPECT_EQ(r.out, "handler(13);driver;");
    EXPECT_EQ(r.err, "");
}

TEST(ExitRoad, ReturningFromTheProgramIsAnEndWithCodeZero) {
    const auto r = run_in_child([] {
        boot_plain();
        pc::add_exit_step([] { say("step;"); });
        pc::run_program([] { say("main;"); });
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "main;step;");
}

TEST(ExitRoad, AFatalFailureInsideAStepStillRunsTheStepsBeforeIt) {
    const auto r = run_in_child([] {
        boot_plain();
        pc::add_exit_step([] { say("driver;"); });
        pc::add_exit_step([] {
            say("handler-start;");
            pc::io_check(101);
            say("handler-never;");
        });
        pc::terminate(0);
    });
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.out, "handler-start;driver;");
    EXPECT_EQ(r.err, "I/O error 101 (disk write error)\n");
}

TEST(ExitRoad, IoCheckPassesSuccessAndEndsOnFailure) {
    const auto r = run_in_child([] {
        boot_plain();
        pc::add_exit_step([] { say("exit;"); });
        pc::io_check(0);
        say("went on;");
        pc::io_check(2);
        say("never;");
    });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "went on;exit;");
    EXPECT_EQ(r.err, "DOS error 2 (file not found)\n");
}

TEST(ExitRoad, TheFailureLineNamesTheFileAndTheError) {
    const struct {
        int error;
        std::string path;
        const char* line;
    } cases[] = {
        {5, "C:\\DOOR\\QRIX_BAD.FON", "C:\\DOOR\\QRIX_BAD.FON: DOS error 5 (file access denied)"},
        {100, "C:\\BBS\\DATA\\USER.LST",
         "C:\\BBS\\DATA\\USER.LST: I/O error 100 (disk read error)"},
        {101, "", "I/O error 101 (disk write error)"},
        {99, "A:\\X", "A:\\X: DOS error 99 (I/O error)"},
        // The path's bytes stay as DOS has them: the error log, standard error and a
        // rehearsal's report each show a control byte in their own form.
        {2, std::string("C:\\LOG\x1b[2J\x07.TXT\x7f"),
         "C:\\LOG\x1b[2J\x07.TXT\x7f: DOS error 2 (file not found)"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::io_failure_line(c.error, c.path), c.line) << c.line;
}

// Nothing on standard error can steer the sysop's terminal: a console message shows its
// control bytes as escapes; a fatal failure's report on a file named with an OSC title
// sequence reaches it once, headless as a message (escaped), and where the settings send a
// headless final screen to standard error, on that screen, whose cells show ESC as its glyph.
TEST(ExitRoad, ControlBytesNeverReachStandardErrorRaw) {
    const auto message = run_in_child([] {
        boot_plain();
        pc::console_message(
            "Quorix.Err: JOHN \x1b]0;PWNED\x07SMITH \x9b"
            "2J");
        _exit(0);
    });
    EXPECT_EQ(message.err, "Quorix.Err: JOHN \\x1B]0;PWNED\\x07SMITH \\x9B2J\n");
    for (const bool screen_on_stderr : {false, true}) {
        const auto report = run_in_child([screen_on_stderr] {
            pc::Settings s;
            s.virtual_clock = true;
            if (screen_on_stderr) s.final_screen = pc::FinalScreen::standard_error;
            pc::boot(s);
            pc::dos::TextFile file;
            file.assign("C:\\LOG\x1b]0;PWNED\x07.TXT");
            pc::io_check(file.reset());
        });
        EXPECT_EQ(report.exit_code, 2);
        EXPECT_EQ(report.err,
                  screen_on_stderr
                      ? "C:\\LOG\u2190]0;PWNED.TXT: DOS error 2 (file not found)\n"
                      : "C:\\LOG\\x1B]0;PWNED\\x07.TXT: DOS error 2 (file not found)\n");
    }
}

// The result file named with an OSC title sequence (QUORIX_RESULT) where a directory
// stands: standard error names it escaped, when it cannot be removed at the start and when
// the code cannot be written at the end.
TEST(ExitRoad, AResultFileThatCannotBeWrittenIsNamedEscaped) {
    testing_support::TempDir dir;
    const std::string name = dir / "R\x1b]0;PWNED\x07";
    std::filesystem::create_directory(name);
    const auto r = run_in_child([&name] {
        pc::result_file::prepare(name);
        pc::write_result_file(3);
        _exit(0);
    });
    const std::string shown = dir.path() + "/R\\x1B]0;PWNED\\x07";
    // Each message starts with the program's name and is broken at 80 columns.
    EXPECT_EQ(r.err, pc::wrap_columns("quorix10: the result file " + shown +
                                      " cannot be removed (Is a directory): it may hold an "
                                      "earlier run's exit code") +
                         "\n" +
                         pc::wrap_columns("quorix10: the result file " + shown +
                                          " cannot be written: SET QUORIX=3 is not passed on") +
                         "\n");
}

TEST(ExitRoad, AFatalFailureNamesTheFileWhoseResultItWasGiven) {
    struct Case {
        const char* what;
        bool stale;  // the failure ended on is not the last file operation's
        const char* report;
    } cases[] = {
        {"the file that failed", false,
         "C:\\NO_SUCH_QUORIX_DIR\\LIST.TXT: DOS error 3 (path not found)\n"},
        {"another number than the last failure's", true, "I/O error 101 (disk write error)\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_in_child([&c] {
            boot_plain();
            pc::dos::TextFile file;
            file.assign("C:\\NO_SUCH_QUORIX_DIR\\LIST.TXT");
            const int result = file.reset();
            pc::io_check(c.stale ? 101 : result);
        });
        EXPECT_EQ(r.exit_code, c.stale ? 101 : 3) << c.what;
        EXPECT_EQ(r.err, c.report) << c.what;
    }
}

TEST(ExitRoad, SignalsTakeTheSameRoadWithCode255) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        const auto r = run_in_child([signo] {
            boot_plain();
            pc::add_exit_step([] { say("exit;"); });
            raise(signo);
            say("noted;");
            pc::delay_ms(1);  // the next wait acts on it
            say("never;");
        });
        EXPECT_EQ(r.exit_code, 255) << signo;
        EXPECT_EQ(r.out, "noted;exit;") << signo;
    }
}

TEST(ExitRoad, SignalsThatComeTogetherAreOneRequestAndLaterOnesLeaveAtOnce) {
    // A BBS hanging up its caller's terminal sends SIGHUP while its script sends SIGTERM:
    // the exit road still runs to its end. A signal well after the first, while the road
    // is still on its way (stuck, or the sysop insists), leaves at once with 255.
    const struct {
        const char* what;
        useconds_t second_after_us;
        const char* out;
    } cases[] = {
        {"together", 0, "exit;finished;"},
        {"half a second apart", 500'000, "exit;finished;"},
        {"well apart", 1'200'000, "exit;"},
    };
    static useconds_t second_after_us = 0;  // an exit step is a plain function
    for (const auto& c : cases) {
        second_after_us = c.second_after_us;
        const auto r = run_in_child([] {
            boot_plain();
            pc::add_exit_step([] {
                say("exit;");
                usleep(second_after_us);
                raise(SIGTERM);
                pc::delay_ms(5);
                say("finished;");
            });
            raise(SIGHUP);
            pc::delay_ms(1);
        });
        EXPECT_EQ(r.exit_code, 255) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST(ExitRoad, ASignalDuringTheExitRoadDoesNotStartItAgain) {
    const auto r = run_in_child([] {
        boot_plain();
        pc::add_exit_step([] {
            say("exit;");
            raise(SIGTERM);
            pc::delay_ms(5);
            say("finished;");
        });
        pc::terminate(7);
    });
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.out, "exit;finished;");
}

}  // namespace
