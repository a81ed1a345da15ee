// The exit road: steps newest first, each once; nested ends; fatal I/O reports; signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "pc/exit.h"
#include "pc/machine.h"
#include "tests/support/child_process.h"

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
    EXPECT_EQ(r.err, "Runtime error 101: disk write error.\n");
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
    EXPECT_EQ(r.err, "Runtime error 2: file not found.\n");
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
