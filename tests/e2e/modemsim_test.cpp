// The modem simulator in front of the machine's rfc2217 line, driven through the serial
// driver as the door drives it: a call handed over on line, a hang-up by DTR, modem
// commands, a dial answered by the script, the caller typing at a prompt; and modemsim as
// a program: its options, and the exit that names the step a script stopped at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "pc/scheduler/scheduler.h"
#include "serial/com_driver.h"
#include "tests/e2e/modemsim_rig.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace serial;
using testing_support::read_file;

class ModemSim : public modemsim_rig::ModemSimRig {
protected:
    void start(const std::vector<std::string>& statements, bool terminal = false) {
        ModemSimRig::start(statements, 2400, terminal);
    }
    void send(const std::string& text) {
        com_write_string(text);
        while (!com_tx_has_room()) pc::delay_ms(1);
        pc::delay_ms(100);  // sent out and seen by the far side
    }
};

TEST_F(ModemSim, CallbackWithConnectAndACallerAtThePrompt) {
    start({R"(dial "555-1234" "CONNECT 2400")", R"(expect "password: " send "secret\r")",
           "dial-delay 300"});
    EXPECT_TRUE(com_carrier_present()) << "the call is handed over on line";
    send("Welcome, caller\r\n");

    com_dtr_off();
    pc::delay_ms(500);
    EXPECT_FALSE(com_carrier_present()) << "DTR drop hangs up";
    com_dtr_on();
    pc::delay_ms(200);
    com_clear_rx();
    send("ATZ\r");
    EXPECT_EQ(read_until("OK\r\n"), "ATZ\r\r\nOK\r\n") << "echo, then the result";
    send("password: ");
    EXPECT_EQ(read_until("secret", 300), "password: ")
        << "the modem echoes it; the caller is off line and types nothing";

    com_clear_rx();
    send("ATE0 V1 S0=0\r");
    EXPECT_NE(read_until("OK\r\n").find("OK"), std::string::npos);
    send("ATDT555-1234\r\n");
    EXPECT_EQ(read_until("CONNECT 2400\r\n"), "\r\nCONNECT 2400\r\n") << "no echo after ATE0";
    EXPECT_TRUE(com_carrier_present());

    send("Enter your \x1B[1;33mpassword\x1B[0m: ");
    EXPECT_EQ(read_until("\r"), "secret\r");
    EXPECT_EQ(finish(), 0) << "modemsim ends with the call";

    const std::string log = read_file(log_);
    for (const char* line :
         {"screen: Welcome, caller", "DTR off", "modem hangs up", "DCD off", "command: ATZ",
          "result: OK", "dial 5551234", "result: CONNECT 2400", "DCD on", "caller on line",
          "screen: Enter your password:", "caller types: secret\\r", "connection closed"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
    EXPECT_EQ(log.find("screen: password:"), std::string::npos)
        << "what went to the modem never reached the caller's screen";
}

TEST_F(ModemSim, DialsAreAnsweredInOrderWithTextOrNumbers) {
    start({"dial 5551234 BUSY", "dial 5551234 RINGING 10", "dial * \"NO ANSWER\"", "dial-delay 100",
           "expect \"hello\" hangup"});
    com_dtr_off();
    pc::delay_ms(100);
    com_dtr_on();
    const struct {
        const char* dial;
        const char* answer;
        bool carrier;
    } cases[] = {
        {"ATDT5551234\r", "\r\nBUSY\r\n", false},
        {"ATDP 555 1234\r", "\r\nRINGING\r\n10\r", true},
    };
    for (const auto& c : cases) {
        com_clear_rx();
        send(c.dial);
        const std::string got = read_until(c.answer);
        EXPECT_NE(got.find(c.answer), std::string::npos) << c.dial << " gave " << got;
        EXPECT_EQ(com_carrier_present(), c.carrier) << c.dial;
    }
    send("hello");
    pc::delay_ms(200);
    EXPECT_FALSE(com_carrier_present()) << "the caller hung up at the cue";
    com_dtr_off();
    pc::delay_ms(100);
    com_dtr_on();
    com_clear_rx();
    send("ATDT5551234\r");
    EXPECT_NE(read_until("NO ANSWER").find("NO ANSWER"), std::string::npos)
        << "numbered answers used up: the catch-all answers";
    EXPECT_EQ(finish(), 0);
}

// With --terminal the caller is a person: what the door sends on line shows on the
// terminal (CP437 as UTF-8, a form feed as a clear screen), the keys go to the door only
// while on line, and Ctrl-] hangs up.
TEST_F(ModemSim, TheCallerAtATerminal) {
    start({R"(dial "555-1234" "CONNECT 2400")", "dial-delay 200"}, /*terminal=*/true);
    send("Hello \xB0\x0C\x1B[1mthere");
    keys("Y");
    EXPECT_EQ(read_until("Y"), "Y");

    com_dtr_off();
    pc::delay_ms(300);
    com_dtr_on();
    pc::delay_ms(100);
    keys("N");
    com_clear_rx();
    send("not on the caller's screen");
    send("ATDT5551234\r");
    EXPECT_NE(read_until("CONNECT 2400\r\n").find("CONNECT 2400"), std::string::npos);
    EXPECT_EQ(read_until("N", 200).find('N'), std::string::npos)
        << "keys typed while hung up go nowhere";
    send("Welcome back");
    keys("\x1D");
    pc::delay_ms(200);
    EXPECT_FALSE(com_carrier_present()) << "Ctrl-] hangs the caller up";
    EXPECT_EQ(finish(), 0);

    std::string screen = read_file(dir_ / "screen");
    ASSERT_EQ(screen.rfind("PORT ", 0), 0u) << "the port comes first, as always";
    screen.erase(0, screen.find('\n') + 1);
    const std::string expected =
        "\r\n\x1b[0m--- modemsim: you are the caller, on line with the BBS; Ctrl-] hangs up ---\r\n"
        "Hello \u2591\x1b[H\x1b[2J\x1B[1mthere"
        "\r\n\x1b[0m--- modemsim: the line is hung up; wait for the BBS to call you back ---\r\n"
        "\r\n\x1b[0m--- modemsim: the phone rang and you answered: on line with the BBS ---\r\n"
        "Welcome back"
        "\r\n\x1b[0m--- modemsim: the line is hung up; wait for the BBS to call you back ---\r\n"
        "\r\n\x1b[0m--- modemsim: the BBS has closed the line ---\r\n";
    EXPECT_EQ(screen, expected);
    EXPECT_NE(read_file(log_).find("caller hangs up"), std::string::npos) << read_file(log_);
}

TEST_F(ModemSim, AScriptNotRunToItsEndExitsNonZeroAndNamesTheStepThatWaited) {
    start({R"(expect "Name?" send "Bob\r")", R"(expect "Password:")", "wait 100"});
    send("Name?");
    EXPECT_EQ(read_until("\r"), "Bob\r");
    EXPECT_EQ(finish(), 3) << "the program left while the caller waited";
    const std::string waiting = "waiting at -e 2 line 1: expect \"Password:\"";
    EXPECT_NE(read_file(dir_ / "out").find(waiting), std::string::npos) << read_file(dir_ / "out");
    EXPECT_NE(read_file(log_).find(waiting), std::string::npos) << read_file(log_);
}

TEST_F(ModemSim, TheTimeoutExitsWith2AndNamesTheStepThatWaited) {
    start({"timeout 1", R"(expect "never sent")"});
    EXPECT_EQ(e2e::wait_exit(pid_, 5000), 2);
    pid_ = -1;
    const std::string out = read_file(dir_ / "out");
    EXPECT_NE(out.find("timeout after 1 s"), std::string::npos) << out;
    EXPECT_NE(out.find("waiting at -e 2 line 1: expect \"never sent\""), std::string::npos) << out;
    pc::delay_ms(50);
    EXPECT_FALSE(com_carrier_present()) << "the connection is gone";
}

using modemsim_rig::ProgramRun;
using modemsim_rig::run_modemsim;

TEST(ModemSimOptions, HelpAndBadOptions) {
    const ProgramRun help = run_modemsim({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: modemsim", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--port", "99999"}, "--port 99999: expected a port number from 0 to 65535"},
        {{"--terminal"}, "--terminal needs --log FILE: the terminal is the caller's screen"},
        {{"--port", "abc"}, "--port abc: expected a port number from 0 to 65535"},
        {{"--port", "-1"}, "--port -1: expected a port number from 0 to 65535"},
        {{"--port", ""}, "--port : expected a port number from 0 to 65535"},
        {{"--port"}, "missing value after --port"},
        {{"--log", "/dev/null", "-e"}, "missing value after -e"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"-e", "wait 5", "-e", "dial 5"}, "-e 2: line 1: cannot read \"dial\" statement"},
        {{"--script", "/nonexistent/caller.sim"}, "cannot read /nonexistent/caller.sim"},
    };
    for (const auto& b : bad) {
        const ProgramRun r = run_modemsim(b.args);
        EXPECT_EQ(r.code, 1) << b.error;
        EXPECT_EQ(r.err.rfind(std::string("modemsim: ") + b.error + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: modemsim"), std::string::npos) << b.error;
        EXPECT_EQ(r.out.find("PORT"), std::string::npos) << b.error << ": never listened";
    }
}

}  // namespace
