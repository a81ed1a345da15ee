// Every termination reason a run of the real door can reach from outside, as one table: the
// set-up, the exit code, the reason's line and the log it goes to. The calls run at the
// same time, each with its own tree, modem simulator and door.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"

namespace {

using e2e::DoorCall;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

enum class Where { none, activity, error };

TEST(ExitReasons, EveryReasonARunCanReach) {
    struct Case {
        int code;
        const char* setup;
        std::function<void(DoorCall&)> arrange;
        const char* line;  // the reason's own line, or a line the end leaves
        Where where;
    };
    const std::vector<Case> cases = {
        {0, "validated after the callback",
         [](DoorCall& c) { c.script = e2e::kMakesTheTypicalCall; },
         "JOHN SMITH #123 Validated using Validation Key of [~]", Where::activity},
        {1, "four parameters", [](DoorCall& c) { c.params.pop_back(); },
         "Invalid Number of Commandline Parameters. Check your QUORIX.BAT file.", Where::error},
        {2, "no QRIX100.DAT",
         [](DoorCall& c) {
             c.after_build = [](DoorCall& d) { fs::remove(d.host("C:\\DOOR\\QRIX100.DAT")); };
         },
         "\\QRIX100.DAT file.", Where::error},
        {3, "no STATUS.DAT",
         [](DoorCall& c) {
             c.after_build = [](DoorCall& d) { fs::remove(d.host("C:\\BBS\\STATUS.DAT")); };
         },
         "Error Accessing the C:\\BBS\\STATUS.DAT file.", Where::error},
        {4, "a user past USER.LST", [](DoorCall& c) { c.params[2] = "999"; },
         "Error Accessing the USER.LST to search for user #999", Where::error},
        {5, "no VALIDATE.DAT", [](DoorCall& c) { c.bbs.validate_dat = mkbbs::Place::none; },
         "Error Accessing the VALIDATE.DAT to get the validation information.", Where::error},
        {6, "no translation list",
         [](DoorCall& c) {
             c.bbs.omit_file("QRIXFON.LST");
             c.script = e2e::kConfirmsTheNumber;
         },
         "\\QRIXFON.LST for translation information.", Where::error},
        {7, "a bad number",
         [](DoorCall& c) {
             c.bbs.put_file("QRIX_BAD.FON", "555-123-4567\r\n");
             c.script = e2e::kConfirmsTheNumber;
         },
         "User Entered an Illegal Phone# 555-123-4567", Where::activity},
        {8, "three wrong passwords",
         [](DoorCall& c) {
             c.script = e2e::kApprovesTheCallback + e2e::kIsCalledBack +
                        "expect \"Enter Your Password : \" send \"ONE1\\r\"\n"
                        "expect \"Enter Your Password : \" send \"TWO2\\r\"\n"
                        "expect \"Enter Your Password : \" send \"THREE3\\r\"\n";
         },
         "Incorrect Password Attempt #3", Where::activity},
        {9, "USER.LST removed while the dialer waits",
         [](DoorCall& c) {
             c.script = e2e::kMakesTheTypicalCall;
             c.when_log_shows("dial 1234567",
                              [](DoorCall& d) { fs::remove(d.host("C:\\BBS\\DATA\\USER.LST")); });
         },
         "Error Accessing the USER.LST to update JOHN SMITH", Where::error},
        {11, "no time left", [](DoorCall& c) { c.params[1] = "0"; },
         "3 Minute Inactivity Timer Expired on JOHN SMITH", Where::activity},
        {12, "the caller hangs up", [](DoorCall& c) { c.script = "expect \"? (Y/N) \" hangup\n"; },
         "JOHN SMITH Dropped Carrier on Quorix...", Where::activity},
        {13, "a validated caller", [](DoorCall& c) { c.params[2] = "2"; },
         "ALICE BROWN #2 was already validated...", Where::activity},
        {14, "a key VALIDATE.DAT lacks",
         [](DoorCall& c) { c.bbs.config.set("validation_key", "Q"); },
         "Validation Key \"Q\" was not found in the VALIDATE.DAT File...", Where::activity},
        {16, "one attempt, and the line is busy",
         [](DoorCall& c) {
             c.bbs.config.set("dial_attempts", "1");
             c.script = e2e::kApprovesTheCallback + "dial \"123-4567\" \"BUSY\"\n";
         },
         "Dialing Attempts [1] expired before reconnection...", Where::activity},
        {17, "the caller declines the callback",
         [](DoorCall& c) { c.script = e2e::kDeclinesTheCallback; },
         "User answered \"No\" to the (Continue [y/n]?) and returned to the BBS...",
         Where::activity},
        {18, "the sysop presses ESC before the dial",
         [](DoorCall& c) {
             c.sysop_terminal = true;
             c.script = e2e::kApprovesTheCallback + "dial \"123-4567\" \"CONNECT 2400\"\n";
             c.when_log_shows("command: ATH1", [](DoorCall& d) { d.sysop_types("\x1b"); });
         },
         "SysOp Aborted Callback by pressing the [ESC] key...", Where::activity},
        {19, "no SHORTMSG.DAT",
         [](DoorCall& c) {
             c.bbs.shortmsg_dat = mkbbs::Place::none;
             c.script = e2e::kMakesTheTypicalCall;
         },
         "Error Accessing the SHORTMSG.DAT file...", Where::error},
        {25, "no COM port", [](DoorCall& c) { c.params[4] = "0"; }, "", Where::none},
    };
    std::vector<std::unique_ptr<DoorCall>> calls;
    for (const Case& c : cases) {
        calls.push_back(std::make_unique<DoorCall>());
        c.arrange(*calls.back());
        calls.back()->start();
    }
    std::vector<DoorCall*> running;
    for (const auto& call : calls) running.push_back(call.get());
    const std::vector<int> codes = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        DoorCall& call = *calls[i];
        EXPECT_EQ(codes[i], c.code) << c.setup << "\n" << call.door_output() << call.modem_log();
        const std::string line = std::string(c.line) + "\r\n";
        if (c.where == Where::activity) {
            EXPECT_THAT(call.activity_log(), HasSubstr(line)) << c.setup;
            EXPECT_THAT(call.error_log(), Not(HasSubstr(c.line))) << c.setup;
        } else if (c.where == Where::error) {
            EXPECT_THAT(call.error_log(), HasSubstr(line)) << c.setup;
            EXPECT_THAT(call.activity_log(), Not(HasSubstr(c.line))) << c.setup;
        } else {
            EXPECT_EQ(call.activity_log(), "") << c.setup;
            EXPECT_EQ(call.error_log(), "") << c.setup;
        }
        EXPECT_FALSE(call.busy_file_left()) << c.setup;
    }
}

}  // namespace
