// Whole callbacks against modems as they are set up in the field, in machine time: a modem
// that ignores DTR or always shows a carrier, answers that come within a second of the dial,
// a 300 bps line, a RINGING and a CONNECT in one burst, no answer at all, extended and
// numeric results, the echo off. Each row is one call through the door's own routines with
// the modem model on COM2; its outcome is a validation after one callback, or an end with
// the line that names it and the user record as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/scenario/door_run.h"
#include "tests/support/callers.h"
#include "tests/support/temp_dir.h"

namespace {

using scenario::DoorRun;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::answers_the_callback;
using testing_support::approves_the_callback;
using testing_support::occurrences;
using testing_support::read_file;

struct ModemRow {
    const char* what;
    // Guards hold on any door that reads results at all; the other rows show a fault of a
    // door that trusts what it did not see.
    bool guard;
    std::function<void(DoorRun&)> arrange;
    int exit_code;
    std::size_t dials;              // dial commands the modem got
    std::vector<std::string> log;   // lines the activity log holds, in this order
    std::string never_in_log = {};  // a line it must not hold
};

// The caller who knows the password and answers the callback.
void calls_back(DoorRun& run, std::vector<std::string> results) {
    approves_the_callback(run.script).dial("123-4567", std::move(results));
    answers_the_callback(run.script);
}

TEST(CallbackModems, EachModemBehaviourEndsAsTheCallTruthfullyWent) {
    const std::string validated = "JOHN SMITH #123 Validated using Validation Key of [~]";
    // The log's lines hold 80 characters: the line goes on in a second one.
    const std::string no_hang_up =
        "Modem did not hang up when DTR was dropped, or shows the carrier always (it\r\n"
        "  needs AT&D2 and AT&C1)";
    const std::vector<ModemRow> rows = {
        {"a modem on AT&D0: the first caller stays on line and types a CONNECT and the password",
         false,
         [](DoorRun& r) {
             r.bbs.config.set("dial_attempts", "2");
             r.script.stored_profile("&D0");
             approves_the_callback(r.script)
                 .wait(3000)
                 .send("CONNECT 2400\r\n")
                 .wait(4000)
                 .send(" ")
                 .wait(1000)
                 .send("SECRET\r");
         },
         16,
         0,
         {no_hang_up, no_hang_up, "Dial Attempts Exceeded without a CONNECT!",
          "Dialing Attempts [2] expired before reconnection..."},
         "Call reconnected"},
        {"a modem on AT&C0: the carrier shows through every hang-up",
         false,
         [](DoorRun& r) {
             r.bbs.config.set("dial_attempts", "2");
             r.script.stored_profile("&C0");
             calls_back(r, {"CONNECT 2400"});
         },
         16,
         0,
         {no_hang_up, no_hang_up, "Dialing Attempts [2] expired before reconnection..."},
         "Call reconnected"},
        {"CONNECT 0.05 s after the dial",
         false,
         [](DoorRun& r) {
             r.script.dial_delay(50);
             calls_back(r, {"CONNECT 2400"});
         },
         0,
         1,
         {"Final Modem Result=CONNECT 2400", validated}},
        {"BUSY 0.3 s after the dial, then CONNECT",
         false,
         [](DoorRun& r) {
             r.script.dial_delay(300).dial("123-4567", {"BUSY"});
             calls_back(r, {"CONNECT 2400"});
         },
         0,
         2,
         {"Dial Attempt #1 Modem Result=BUSY", "Final Modem Result=CONNECT 2400", validated}},
        {"ERROR 0.9 s after the dial, then CONNECT",
         false,
         [](DoorRun& r) {
             r.script.dial_delay(900).dial("123-4567", {"ERROR"});
             calls_back(r, {"CONNECT 2400"});
         },
         0,
         2,
         {"Dial Attempt #1 Modem Result=ERROR", "Final Modem Result=CONNECT 2400", validated}},
        {"a 300 bps caller",
         false,
         [](DoorRun& r) {
             r.args[0] = "300";
             r.script.dial_delay(5000);
             calls_back(r, {"CONNECT 300"});
         },
         0,
         1,
         {"Dial Attempt #1 Modem Result=CONNECT 300", "Final Modem Result=CONNECT 300", validated}},
        {"RINGING and CONNECT 2400 in one burst",
         false,
         [](DoorRun& r) {
             r.script.dial_delay(5000).result_gap(0);
             calls_back(r, {"RINGING", "CONNECT 2400"});
         },
         0,
         1,
         {"Dial Attempt #1 Modem Result=CONNECT 2400", "Final Modem Result=CONNECT 2400",
          validated}},
        {"no answer at all to the dial",
         false,
         [](DoorRun& r) {
             r.bbs.config.set("dial_attempts", "1");
             calls_back(r, {});
         },
         16,
         1,
         {"No Modem Result within 260 seconds", "Dial Attempts Exceeded without a CONNECT!"}},
        {"no answer to a dial string with two pauses",
         false,
         [](DoorRun& r) {
             r.bbs.config.set("dial_attempts", "1");
             r.bbs.config.set("pre_dial", "ATDT9,,");
             approves_the_callback(r.script).dial("9,,123-4567", {});
         },
         16,
         1,
         {"No Modem Result within 264 seconds", "Dial Attempts Exceeded without a CONNECT!"}},
        {"extended results: CARRIER, PROTOCOL and CONNECT in one burst",
         true,
         [](DoorRun& r) {
             r.script.dial_delay(5000).result_gap(0);
             calls_back(r, {"CARRIER 14400", "PROTOCOL: LAPM", "CONNECT 14400/ARQ/V32/LAPM"});
         },
         0,
         1,
         {"CONNECT 14400/ARQ/V32/LAPM", validated}},
        {"the echo off (ATE0)",
         true,
         [](DoorRun& r) {
             r.script.stored_profile("E0").dial_delay(5000);
             calls_back(r, {"CONNECT 2400"});
         },
         0,
         1,
         {"Final Modem Result=CONNECT 2400", validated}},
        {"numeric results (ATV0): 10 comes with the carrier",
         true,
         [](DoorRun& r) {
             r.bbs.config.set("modem_init", "ATM1X4V0S0=0H0");
             r.script.dial_delay(5000);
             calls_back(r, {"CONNECT 2400"});
         },
         0,
         1,
         {"<Error reading the Modem Result but a carrier has been detected>", validated}},
    };
    for (const ModemRow& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.guard ? " (a guard)" : ""));
        DoorRun run;
        run.bbs.config.set("log_level", "2");
        row.arrange(run);
        run.build();
        const std::string users_before = read_file(run.host("C:\\BBS\\DATA\\USER.LST"));
        const auto r = run.run();
        EXPECT_EQ(r.exit_code, row.exit_code);
        EXPECT_EQ(occurrences(r.line_events, "dial "), row.dials) << r.line_events;
        std::size_t from = 0;
        for (const std::string& line : row.log) {
            const std::size_t at = r.activity_log.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << "\n" << r.activity_log;
            if (at != std::string::npos) from = at + line.size();
        }
        if (!row.never_in_log.empty()) {
            EXPECT_THAT(r.activity_log, Not(HasSubstr(row.never_in_log)));
        }
        if (row.exit_code != 0) {
            EXPECT_EQ(read_file(run.host("C:\\BBS\\DATA\\USER.LST")), users_before)
                << "the user record is as it was";
        }
        EXPECT_FALSE(r.busy_file_left);
    }
}

// A modem left with DTR ignored: the caller of the first call is still on line, so nothing
// of the callback's commands may reach them.
TEST(CallbackModems, AModemThatDoesNotHangUpGetsNoCommand) {
    DoorRun run;
    run.bbs.config.set("dial_attempts", "1");
    run.script.stored_profile("&D0");
    approves_the_callback(run.script);
    const auto r = run.run();
    EXPECT_EQ(r.exit_code, 16);
    const std::size_t approved = r.transcript.find("Continue ? (Y/N) Yes");
    ASSERT_NE(approved, std::string::npos) << r.transcript;
    const std::string after = r.transcript.substr(approved);
    EXPECT_THAT(after, Not(HasSubstr("ATH1")));
    EXPECT_THAT(after, Not(HasSubstr("ATM1X4V1S0=0H0")));
    EXPECT_THAT(after, Not(HasSubstr("ATDT")));
    EXPECT_THAT(after, HasSubstr("Returning you to The Friendly Fox BBS"));
}

// A carrier that comes up with no result while the dialer waits is the callback's carrier:
// the dialer leaves its wait for the carrier path at once, and the password is asked (of
// nobody here: the modem of this script has no caller behind its carrier).
TEST(CallbackModems, ACarrierWithoutAResultIsTakenAsTheCarrierPath) {
    DoorRun run;
    run.bbs.config.set("log_level", "2");
    // The modem gives no answer to the dial; its carrier comes at 40 s with nobody typing.
    approves_the_callback(run.script).dial("123-4567", {}).dcd_at(40000, true);
    const auto r = run.run();
    EXPECT_THAT(r.activity_log,
                HasSubstr("Dial Attempt #1 Modem Result=Quorix Carrier Detect\r\n"
                          "Call reconnected at 10:00:40 hours.\r\n"
                          "<Error reading the Modem Result but a carrier has been detected>"));
    EXPECT_THAT(r.transcript, HasSubstr("Enter Your Password : "));
}

}  // namespace
