// The door program itself, as a BBS starts it: build/quorix10 on the sample BBS, its COM2
// wired to the modem simulator on loopback, the sysop's console headless.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_call.h"

namespace {

using e2e::DoorCall;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// One call of the door (door_call.h), read as the checks read it.
class Door : public ::testing::Test {
protected:
    // Starts modemsim with the caller's script and the door.
    void start(const std::string& caller_script) {
        call_.script = caller_script;
        call_.start();
        ASSERT_FALSE(call_.modemsim_port().empty()) << "modemsim did not start";
    }
    // Waits for the door to end, and modemsim after it; the door's exit code.
    int door_exit(int timeout_ms = 30'000) { return call_.finish(timeout_ms); }

    std::string log() const { return call_.activity_log(); }
    std::string modem_log() const { return call_.modem_log(); }
    bool busy_file_left() const { return call_.busy_file_left(); }

    DoorCall call_;
    mkbbs::Description& bbs_ = call_.bbs;
};

TEST_F(Door, StartUpShowsTheOpeningScreenAndHandsTheCallerBack) {
    // Past the opening screen the caller gives a long-distance number, which the door turns
    // away as not a local call, and hands the caller back.
    start(e2e::kGivesALongDistanceNumber + "expect \"Returning you to\"\n");
    EXPECT_EQ(door_exit(), 0);
    EXPECT_THAT(modem_log(), HasSubstr("screen:    Welcome to The Friendly Fox BBS, John!"));
    EXPECT_THAT(modem_log(), HasSubstr("screen: Returning you to The Friendly Fox BBS"));
    EXPECT_THAT(modem_log(), HasSubstr("rate 2400"));
    EXPECT_THAT(log(), HasSubstr("Validation attempt on : JOHN SMITH #123\r\n"
                                 "1-212-555-0000 is not a local call!\r\n"));
    EXPECT_THAT(log(), HasSubstr("Returning user to KIV MAINMENU\r\n"));
    EXPECT_FALSE(busy_file_left());
    EXPECT_THAT(call_.screen(), HasSubstr("Connected on COM2 at 2400 Baud"));
}

// The callback as it happens on a real line: the door hangs up, the modem simulator plays
// the modem, the door dials the translated number and the caller, called back, is asked
// for the password.
TEST_F(Door, TheCallbackDialsConnectsAndAsksForThePassword) {
    start("dial-delay 1500\n" + e2e::kMakesTheTypicalCall + "expect \"Returning you to\"\n");
    EXPECT_EQ(door_exit(60'000), 0);
    const std::string m = modem_log();
    const auto at = [&m](const char* text) { return m.find(text); };
    ASSERT_NE(at("DTR off"), std::string::npos) << m;
    EXPECT_LT(at("DTR off"), at("command: ATH1"));
    EXPECT_LT(at("command: ATH1"), at("command: ATM1X4V1S0=0H0"));
    EXPECT_LT(at("command: ATM1X4V1S0=0H0"), at("command: ATDT123-4567"));
    EXPECT_LT(at("command: ATDT123-4567"), at("result: CONNECT 2400"));
    EXPECT_LT(at("result: CONNECT 2400"), at("screen: Welcome back to The Friendly Fox BBS"));
    EXPECT_LT(at("screen: Welcome back to The Friendly Fox BBS"),
              at("screen: Enter Your Password"));
    EXPECT_THAT(log(), HasSubstr("Started Dialing 123-4567 at "));
    EXPECT_THAT(log(),
                HasSubstr("Final Modem Result=CONNECT 2400\r\nCorrect PASSWORD entered\r\n"));
    EXPECT_FALSE(busy_file_left());
}

TEST_F(Door, ACallerWhoHangsUpEndsTheDoorWith12) {
    bbs_.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xRead this first\r\n");
    start("expect \"Continue\"\nwait 300\nhangup\n");
    EXPECT_EQ(door_exit(), 12);
    EXPECT_THAT(modem_log(), HasSubstr("caller hangs up"));
    EXPECT_THAT(log(), HasSubstr("JOHN SMITH Dropped Carrier on Quorix...\r\n"
                                 "Returning user to KIV MAINMENU\r\n"));
    EXPECT_FALSE(busy_file_left());
}

TEST_F(Door, ATerminatedDoorTakesTheExitRoadWith255) {
    bbs_.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xRead this first\r\n");
    start("expect \"Continue\"\nwait 20000\n");
    // Wait until the door stands at its pause, then stop it as a BBS's watchdog would.
    for (int i = 0; i < 1000 && modem_log().find("Welcome") == std::string::npos; ++i)
        usleep(10'000);
    usleep(1'500'000);
    call_.signal_door(SIGTERM);
    EXPECT_EQ(door_exit(), 255);
    EXPECT_THAT(modem_log(), HasSubstr("Press any Key to Continue"));
    EXPECT_THAT(log(), EndsWith("Quorix was stopped by SIGTERM (exit code 255)\r\n"
                                "Returning user to KIV MAINMENU\r\n" +
                                std::string(69, '-') + "\r\n \r\n"));
    EXPECT_FALSE(busy_file_left());
    EXPECT_THAT(modem_log(), HasSubstr("Returning you to The Friendly Fox BBS"));
}

TEST_F(Door, AnUnreachableModemMeansNoPortAndTheDoorEndsAtItsFirstWait) {
    bbs_.put_file("QRIXOPEN.MSG", "Welcome\r\n\x10xRead this first\r\n");
    call_.wire_port = false;
    call_.environment = {{"QUORIX_COM2", "rfc2217:127.0.0.1:1"}};  // nothing listens there
    call_.start();
    EXPECT_EQ(door_exit(), 12) << call_.door_output();
    EXPECT_THAT(call_.screen(), HasSubstr("No hardware for port 2"));
    EXPECT_THAT(call_.error_log(),
                HasSubstr("COM2 (rfc2217:127.0.0.1:1): cannot connect to 127.0.0.1:1: "
                          "Connection refused; no UART at that port\r\n"))
        << "the reason stays in the error log";
    EXPECT_FALSE(busy_file_left());
}

// The rows of a final screen dump that hold text, trailing blanks cut; only rows of plain
// ASCII, which every locale's terminal shows as they are.
std::vector<std::string> text_rows(const std::string& dump) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string row = dump.substr(start, end - start);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        const bool ascii = std::all_of(row.begin(), row.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        if (!row.empty() && ascii) rows.push_back(row);
    }
    return rows;
}

// A BBS that runs the door headless logs its standard error: a whole call puts none of the
// door's screen there, only its messages and error lines, each once; the screen follows them
// where the sysop asks for it (QUORIX_FINAL_SCREEN=stderr).
TEST(HeadlessDoor, StandardErrorHoldsTheMessagesAndTheScreenOnlyWhenAsked) {
    const struct {
        const char* what;
        bool translation_list;
        const char* final_screen;  // QUORIX_FINAL_SCREEN, "" for none
        int exit_code;
        std::string messages;  // standard error before any screen
    } cases[] = {
        {"the typical call", true, "", 0, ""},
        {"the typical call, the final screen asked for", true, "stderr", 0, ""},
        {"a call that ends for a missing list", false, "", 6,
         "Quorix.Err: Error Accessing the C:\\DOOR\\QRIXFON.LST for translation information.\n"
         "Quorix.Err: C:\\DOOR\\QrixFon.lst: DOS error 2 (file not found)\n"},
        {"a call that ends for a missing list, the final screen asked for", false, "stderr", 6,
         "Quorix.Err: Error Accessing the C:\\DOOR\\QRIXFON.LST for translation information.\n"
         "Quorix.Err: C:\\DOOR\\QrixFon.lst: DOS error 2 (file not found)\n"},
    };
    std::vector<std::unique_ptr<DoorCall>> calls;
    for (const auto& c : cases) {
        auto call = std::make_unique<DoorCall>();
        call->script =
            "dial-delay 500\n" + e2e::kMakesTheTypicalCall + "expect \"Returning you to\"\n";
        if (!c.translation_list) {
            call->script = e2e::kConfirmsTheNumber + "expect \"Returning you to\"\n";
            call->after_build = [](DoorCall& d) {
                std::filesystem::remove(d.host("C:\\DOOR\\QRIXFON.LST"));
            };
        }
        if (*c.final_screen != '\0') call->environment = {{"QUORIX_FINAL_SCREEN", c.final_screen}};
        call->start();
        calls.push_back(std::move(call));
    }
    std::vector<DoorCall*> running;
    for (const auto& call : calls) running.push_back(call.get());
    const std::vector<int> codes = DoorCall::finish_all(running);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const DoorCall& call = *calls[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codes[i], c.exit_code) << call.door_output();
        const std::string out = call.door_output();
        const std::vector<std::string> rows = text_rows(call.screen());
        ASSERT_FALSE(rows.empty()) << "the screen dump holds the final screen";
        EXPECT_TRUE(out.starts_with(c.messages)) << out;
        if (*c.final_screen == '\0') {
            EXPECT_EQ(out, c.messages);
            for (const std::string& row : rows) EXPECT_THAT(out, Not(HasSubstr(row)));
        } else {
            for (const std::string& row : rows) EXPECT_THAT(out, HasSubstr(row + "\n"));
        }
    }
}

}  // namespace
