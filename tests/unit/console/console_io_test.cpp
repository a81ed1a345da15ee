// Console output and input: the page pause, yes/no questions, masked input, the timers,
// and which side's key comes first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "console/console_input.h"
#include "console/console_output.h"
#include "door/exit_handler.h"
#include "pc/clock/clock.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/unit/console/console_rig.h"

namespace {

using ::testing::HasSubstr;
using testing_support::run_in_child;

const std::string kPause = "\r\nPress any Key to Continue\r" + std::string(25, ' ') + "\r";

TEST(DayNumber, CountsDaysFromTheFirstOfJanuary1990) {
    struct Case {
        int d, m, y;
        int days;
    } cases[] = {
        {1, 1, 1990, 0},   {31, 1, 1990, 30},   {1, 2, 1990, 31},   {28, 2, 1990, 58},
        {1, 3, 1990, 59},  {31, 12, 1990, 364}, {1, 1, 1991, 365},  {29, 2, 1992, 789},
        {1, 3, 1992, 790}, {7, 3, 1992, 796},   {1, 1, 2000, 3652}, {23, 12, 2026, 13505},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::day_number(c.d, c.m, c.y), c.days) << c.d << "." << c.m << "." << c.y;
}

TEST(DayNumber, RunsOnWithoutAJumpAtTheEndOfFebruary) {
    struct Case {
        int d1, m1, d2, m2, y;
    } cases[] = {{29, 2, 1, 3, 1992},
                 {28, 2, 1, 3, 1993},
                 {28, 2, 1, 3, 1994},
                 {29, 2, 1, 3, 2000},
                 {28, 2, 1, 3, 2100}};
    for (const Case& c : cases)
        EXPECT_EQ(console::day_number(c.d2, c.m2, c.y), console::day_number(c.d1, c.m1, c.y) + 1)
            << c.y;
}

TEST(Timers, SecondsRunOnAcrossMidnightAndTimeLeftIsTakenIn32Bits) {
    pc::Settings s;
    s.virtual_clock = true;
    s.virtual_start = {1990, 12, 31, 23, 59, 59, 0, 0};
    pc::boot(s);
    const auto before = console::now_seconds();
    pc::delay_ms(2000);
    EXPECT_EQ(console::elapsed_seconds(before), 2);
    session::run.time_left_minutes = 600;
    session::run.door_start_time = console::now_seconds();
    EXPECT_EQ(console::seconds_left(), 36000);
}

TEST(PagePause, ComesOnThe22ndAnd44thNewline) {
    console_rig::boot();
    pc::bios::push_key(pc::bios::key_code_for_char(' '));
    pc::bios::push_key(pc::bios::key_code_for_char(' '));
    for (int i = 1; i <= 44; ++i) {
        console::send_string(std::to_string(i));
        console::send_newline();
    }
    console_rig::drain();
    std::string expected;
    for (int i = 1; i <= 44; ++i)
        expected += std::to_string(i) + ((i == 22 || i == 44) ? kPause : "\r\n");
    EXPECT_EQ(console_rig::sent(), expected);
    EXPECT_EQ(session::run.page_line_count, 1);
}

TEST(PagePause, AnyKeyFromTheCallerCountsToo) {
    sim::CallScript caller;
    caller.expect("Continue").send("x");
    console_rig::boot(std::move(caller));
    console::press_any_key();
    console_rig::drain();
    EXPECT_EQ(console_rig::sent(), kPause);
}

TEST(AskYesNo, TakesOnlyYAndN) {
    struct Case {
        const char* typed;
        char answer;
        const char* echo;
    } cases[] = {
        {"y", 'Y', "Yes"},
        {"N", 'N', "No"},
        {"abc\r1n", 'N', "No"},
        {"  Y", 'Y', "Yes"},
    };
    for (const Case& c : cases) {
        sim::CallScript caller;
        caller.expect("? ").send(c.typed);
        console_rig::boot(std::move(caller));
        EXPECT_EQ(console::ask_yes_no("Go on? "), c.answer) << c.typed;
        console_rig::drain();
        EXPECT_EQ(console_rig::sent(), std::string("Go on? ") + c.echo) << c.typed;
    }
}

TEST(AskYesNo, DiscardsWhatWasTypedAhead) {
    sim::CallScript caller;
    caller.send("Y").wait(100).expect("? ").send("n");
    console_rig::boot(std::move(caller));
    pc::delay_ms(200);  // the early Y is in the receive ring by now
    EXPECT_EQ(console::ask_yes_no("Sure? "), 'N');
}

TEST(MaskedLine, KeysAreTakenAsTheyShouldBe) {
    const std::string bs = "\b \b";
    const std::string block = "\xB2";
    struct Case {
        const char* what;
        std::string typed;
        std::string text;
        std::string echo;
    } cases[] = {
        {"four letters, upper-cased", "abcd\r", "ABCD", block + block + block + block},
        {"Enter after three does nothing", "abc\rd\r", "ABCD", block + block + block + block},
        {"backspace removes", "abcx\bd\r", "ABCD", block + block + block + block + bs + block},
        {"backspace on nothing sends nothing", "\b\babcd\r", "ABCD", block + block + block + block},
        {"seventeen at most", std::string(20, 'q') + "\r", std::string(17, 'Q'),
         [] {
             std::string s;
             for (int i = 0; i < 17; ++i) s += "\xB2";
             return s;
         }()},
        {"controls, DEL and high bytes are ignored",
         "a\x01\x7F\xE9"
         "bcd\r",
         "ABCD", block + block + block + block},
    };
    for (const Case& c : cases) {
        sim::CallScript caller;
        caller.expect(": ").send(c.typed);
        console_rig::boot(std::move(caller));
        EXPECT_EQ(console::input_masked_line("Password : "), c.text) << c.what;
        console_rig::drain();
        EXPECT_EQ(console_rig::sent(), "Password : " + c.echo + "\r\n") << c.what;
    }
}

TEST(MaskedLine, AFunctionKeyGivesItsScanCodeAsACharacter) {
    console_rig::boot();
    for (std::uint16_t key : {pc::bios::kKeyF1, pc::bios::kKeyUp, pc::bios::key_code_for_char('a'),
                              pc::bios::key_code_for_char('b'), pc::bios::kKeyEnter})
        pc::bios::push_key(key);
    EXPECT_EQ(console::input_masked_line("PW: "), ";HAB");
}

TEST(GetChar, TheLocalKeyComesBeforeAWaitingByte) {
    sim::CallScript caller;
    caller.send("r");
    console_rig::boot(std::move(caller));
    pc::delay_ms(100);  // the caller's byte is waiting
    pc::bios::push_key(pc::bios::key_code_for_char('l'));
    EXPECT_EQ(console::get_char(), 'l');
    EXPECT_EQ(console::get_char(), 'r');
    pc::bios::push_key(pc::bios::kKeyF10);
    EXPECT_EQ(console::get_char(), 0);
    EXPECT_EQ(console::get_char(), 0x44);
}

// The inactivity edge: the check passes at exactly the limit and ends the door one second
// later, with the message to the caller and ExitReason 11.
TEST(Timers, InactivityLimitIsStrictlyExceeded) {
    for (int idle : {180, 181}) {
        const auto r = run_in_child([idle] {
            console_rig::boot();
            pc::add_exit_step([] {
                console_rig::drain();
                std::fputs(console_rig::sent().c_str(), stdout);
            });
            session::run.last_activity = console::now_seconds() - idle;
            console::check_timers();
            std::fputs("passed;", stdout);
            std::fflush(stdout);
        });
        if (idle == 180) {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out, "passed;");
        } else {
            EXPECT_EQ(r.exit_code, 11);
            EXPECT_EQ(r.out, "\r\n\a3 Minute Inactivity Timer has expired!");
        }
    }
}

TEST(Timers, ExpiryAtAFullPageDoesNotPauseOrRepeat) {
    const auto r = run_in_child([] {
        console_rig::boot();
        pc::add_exit_step([] {
            console_rig::drain();
            std::fputs(console_rig::sent().c_str(), stdout);
        });
        session::run.page_line_count = 22;  // the next line end would pause
        session::run.time_left_minutes = 0;
        console::check_timers();
    });
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_EQ(r.out, "\r\n\a3 Minute Inactivity Timer has expired!");
}

TEST(Carrier, LostCarrierEndsTheWaitWith12) {
    const auto r = run_in_child([] {
        sim::CallScript caller;
        caller.wait(3000).hang_up();
        console_rig::boot(std::move(caller));
        console::get_char();
    });
    EXPECT_EQ(r.exit_code, 12);
}

}  // namespace

namespace {

// An input wait with nothing to read sleeps until the next moment at which a pass sees
// something new, and no longer.
TEST(IdlePass, WakesWhenTheMinuteCountChangesOrALimitRunsOut) {
    const struct {
        const char* what;
        std::int32_t seconds_left;
        std::uint16_t limit;
        std::int32_t idle;  // seconds since the last activity
        bool timers;
        std::int32_t wakes_after;
    } cases[] = {
        {"90 s left: the minute count goes from 1 to 0 at 59 s left", 90, 600, 0, true, 31},
        {"60 s left: 1 minute until 59", 60, 600, 0, true, 1},
        {"the inactivity limit runs out first", 3030, 180, 175, true, 6},
        {"the time left runs out first", 20, 180, 0, true, 20},
        {"the dialer runs no timers", 3030, 180, 175, false, 31},
        {"3000 s left: 50 minutes until 2999 s", 3000, 180, 0, true, 1},
        {"a limit already out: the next second", 3000, 10, 50, true, 1},
    };
    for (const auto& c : cases) {
        console_rig::boot();
        pc::delay_ms(1000 - static_cast<unsigned>(pc::wall_time().hundredths) * 10);  // on a second
        const std::int32_t before = console::now_seconds();
        session::run.time_left_minutes = 100;
        session::run.door_start_time = before - 6000 + c.seconds_left;
        session::run.inactivity_limit = c.limit;
        session::run.last_activity = before - c.idle;
        console::idle_pass(c.timers);
        EXPECT_EQ(console::now_seconds() - before, c.wakes_after) << c.what;
    }
}

TEST(IdlePass, AKeyEndsTheWaitAtOnce) {
    console_rig::boot();
    const pc::Micros start = pc::now_us();
    pc::bios::push_key(pc::bios::key_code_for_char('x'));
    console::idle_pass();
    EXPECT_LT(pc::now_us() - start, 1'000'000);
}

}  // namespace
