// Whole callbacks of the real door over the modem simulator, in real time, against modems
// and ports as they are set up in the field: a plain TCP port without RFC 2217, a modem that
// ignores DTR or always shows the carrier, answers within a second of the dial, a 300 bps
// line, RINGING and CONNECT in one burst, extended results and the echo off. The calls run at
// the same time, each with its own tree, simulator and door; each row ends validated after
// one callback, or with its line and code and the user record as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::occurrences;
using testing_support::read_file;

struct Row {
    const char* what;
    bool guard;  // holds on any door that reads results at all
    std::function<void(DoorCall&)> arrange;
    int exit_code;
    std::size_t dials;             // dials the modem got
    std::vector<std::string> log;  // lines of the activity log, in this order
    std::string error_log = {};    // a line of Quorix.Err
};

const std::string kValidated = "JOHN SMITH #123 Validated using Validation Key of [~]";
const std::string kNoHangUp =
    "Modem did not hang up when DTR was dropped, or shows the carrier always (it\r\n"
    "  needs AT&D2 and AT&C1)";

// The caller approves the callback; the modem answers the dial with these lines; the caller
// answers the page pause and gives the password.
std::string called_back(const std::string& modem, const std::string& results) {
    return e2e::kApprovesTheCallback + modem + "dial \"123-4567\" " + results + "\n" +
           "expect \"Press any Key to Continue\" send \" \"\n" + e2e::kGivesThePassword;
}

void run_rows(const std::vector<Row>& rows) {
    std::vector<std::unique_ptr<DoorCall>> calls;
    std::vector<DoorCall*> running;
    std::vector<std::string> users_before;
    for (const Row& row : rows) {
        calls.push_back(std::make_unique<DoorCall>());
        DoorCall& call = *calls.back();
        call.bbs.config.set("log_level", "2");
        row.arrange(call);
        call.start();
        users_before.push_back(read_file(call.host("C:\\BBS\\DATA\\USER.LST")));
        running.push_back(&call);
    }
    const std::vector<int> codes = DoorCall::finish_all(running, 120'000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        DoorCall& call = *calls[i];
        SCOPED_TRACE(std::string(row.what) + (row.guard ? " (a guard)" : ""));
        EXPECT_EQ(codes[i], row.exit_code) << call.door_output();
        const std::string log = call.activity_log();
        EXPECT_EQ(occurrences(call.modem_log(), " dial "), row.dials) << call.modem_log();
        std::size_t from = 0;
        for (const std::string& line : row.log) {
            const std::size_t at = log.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << "\n" << log;
            if (at != std::string::npos) from = at + line.size();
        }
        if (!row.error_log.empty()) {
            EXPECT_THAT(call.error_log(), HasSubstr(row.error_log));
        }
        if (row.exit_code != 0) {
            EXPECT_THAT(log, Not(HasSubstr("Call reconnected")));
            EXPECT_EQ(read_file(call.host("C:\\BBS\\DATA\\USER.LST")), users_before[i])
                << "the user record is as it was";
        }
        EXPECT_FALSE(call.busy_file_left());
    }
}

// The ports and modems that cannot be trusted with a callback: none of them raises the
// record.
TEST(CallbackModems, APortOrModemThatCannotHangUpValidatesNobody) {
    run_rows({
        {"a plain TCP port: no RFC 2217, no DTR, no carrier",
         false,
         [](DoorCall& c) {
             c.modemsim_options = {"--plain"};
             c.script = e2e::kApprovesTheCallback + "wait 2000\nsend \"CONNECT 2400\\r\\n\"\n";
         },
         12,
         0,
         {"does not speak RFC 2217 (ser2net: accepter", "JOHN SMITH Dropped Carrier on Quorix..."},
         "does not speak RFC 2217 (ser2net: accepter telnet(rfc2217))"},
        {"a modem on AT&D0: the first caller, still on line, types CONNECT and the password",
         false,
         [](DoorCall& c) {
             c.bbs.config.set("dial_attempts", "1");
             c.script = "profile \"&D0\"\n" + e2e::kApprovesTheCallback +
                        "wait 3000\nsend \"CONNECT 2400\\r\\n\"\nwait 4000\nsend \" \"\n"
                        "wait 1000\nsend \"SECRET\\r\"\n";
         },
         16,
         0,
         {kNoHangUp, "Dialing Attempts [1] expired before reconnection..."}},
        {"a modem on AT&C0: the carrier shows through every hang-up",
         false,
         [](DoorCall& c) {
             c.bbs.config.set("dial_attempts", "1");
             c.script = called_back("profile \"&C0\"\n", "\"CONNECT 2400\"");
         },
         16,
         0,
         {kNoHangUp, "Dialing Attempts [1] expired before reconnection..."}},
    });
}

// Modems that answer within a second of the dial: each call is validated after one
// callback (two dials where the first is BUSY or ERROR).
TEST(CallbackModems, QuickAnswersAreReadNotThrownAway) {
    run_rows({
        {"CONNECT 0.05 s after the dial",
         false,
         [](DoorCall& c) { c.script = called_back("dial-delay 50\n", "\"CONNECT 2400\""); },
         0,
         1,
         {"Final Modem Result=CONNECT 2400", kValidated}},
        {"BUSY 0.3 s after the dial, then CONNECT",
         false,
         [](DoorCall& c) {
             c.script = called_back("dial-delay 300\ndial \"123-4567\" BUSY\n", "\"CONNECT 2400\"");
         },
         0,
         2,
         {"Dial Attempt #1 Modem Result=BUSY", "Final Modem Result=CONNECT 2400", kValidated}},
        {"ERROR 0.9 s after the dial, then CONNECT",
         false,
         [](DoorCall& c) {
             c.script =
                 called_back("dial-delay 900\ndial \"123-4567\" ERROR\n", "\"CONNECT 2400\"");
         },
         0,
         2,
         {"Dial Attempt #1 Modem Result=ERROR", "Final Modem Result=CONNECT 2400", kValidated}},
    });
}

// A modem's answer at 300 bps comes a character every 33 ms: it is read as one answer. The
// sysop's screens are one line each here, since every character takes 33 ms.
TEST(CallbackModems, AThreeHundredBpsCallerIsCalledBack) {
    run_rows({
        {"a 300 bps caller",
         false,
         [](DoorCall& c) {
             c.params[0] = "300";
             for (const char* screen : {"QRIXOPEN.MSG", "OKAY2VAL.MSG", "AFTERVAL.MSG"})
                 c.bbs.put_file(screen, "Hi\r\n");
             // So short a call comes to no page pause.
             c.script = e2e::kApprovesTheCallback +
                        "dial-delay 500\ndial \"123-4567\" \"CONNECT 300\"\n" +
                        e2e::kGivesThePassword;
         },
         0,
         1,
         {"Final Modem Result=CONNECT 300", kValidated}},
    });
}

// Answers in several lines of one burst, and no echo: each call is validated after one
// callback.
TEST(CallbackModems, AnswersInSeveralLinesAreReadLineByLine) {
    run_rows({
        {"RINGING and CONNECT 2400 in one burst",
         false,
         [](DoorCall& c) {
             c.script = called_back("dial-delay 3000\nresult-gap 0\n", "RINGING \"CONNECT 2400\"");
         },
         0,
         1,
         {"Final Modem Result=CONNECT 2400", kValidated}},
        {"extended results: CARRIER, PROTOCOL and CONNECT in one burst",
         true,
         [](DoorCall& c) {
             c.script = called_back("dial-delay 3000\nresult-gap 0\n",
                                    "\"CARRIER 14400\" \"PROTOCOL: LAPM\" "
                                    "\"CONNECT 14400/ARQ/V32/LAPM\"");
         },
         0,
         1,
         {"CONNECT 14400/ARQ/V32/LAPM", kValidated}},
        {"the echo off (ATE0)",
         true,
         [](DoorCall& c) {
             c.script = called_back("profile E0\ndial-delay 3000\n", "\"CONNECT 2400\"");
         },
         0,
         1,
         {"Final Modem Result=CONNECT 2400", kValidated}},
    });
}

}  // namespace
