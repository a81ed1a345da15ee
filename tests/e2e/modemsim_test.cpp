// The modem simulator in front of the machine's rfc2217 line, driven through the serial
// driver as the door drives it: a call handed over on line, a hang-up by DTR, modem
// commands, a dial answered by the script, the caller typing at a prompt; and modemsim as
// a program: its options, and the exit that names the step a script stopped at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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
// terminal as ANSI.SYS shows it (CP437 as UTF-8, a form feed and a clear screen clear and
// home the cursor), the keys go to the door only while on line, and Ctrl-] hangs up.
TEST_F(ModemSim, TheCallerAtATerminal) {
    start({R"(dial "555-1234" "CONNECT 2400")", "dial-delay 200"}, /*terminal=*/true);
    send("Hello \xB0\x0C\x1B[1mthere\x1b[2J\x0E");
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

    const std::string screen = read_file(dir_ / "screen");
    const std::string expected =
        "\r\n\x1b[0m--- modemsim: you are the caller, on line with the BBS; Ctrl-] hangs up ---\r\n"
        "Hello \u2591\x1b[H\x1b[2J\x1B[1mthere\x1b[2J\x1b[H\u266B"
        "\r\n\x1b[0m--- modemsim: the line is hung up; wait for the BBS to call you back ---\r\n"
        "\r\n\x1b[0m--- modemsim: the phone rang and you answered: on line with the BBS ---\r\n"
        "Welcome back"
        "\r\n\x1b[0m--- modemsim: the line is hung up; wait for the BBS to call you back ---\r\n"
        "\r\n\x1b[0m--- modemsim: the BBS has closed the line ---\r\n";
    EXPECT_EQ(screen, expected) << "no PORT line either: the port file has the port";
    EXPECT_EQ(read_file(dir_ / "out").find("PORT"), std::string::npos);
    EXPECT_NE(read_file(log_).find("caller hangs up"), std::string::npos) << read_file(log_);
}

// A ZMODEM download at the terminal: the terminal's rz has the line from the sender's first
// header to its closing "OO", and what the door sends at once after it shows on the screen,
// every byte of it, after the note that the download is done.
TEST_F(ModemSim, AtATerminalWhatFollowsADownloadIsShownWhole) {
    if (system("command -v sz >/dev/null 2>&1 && command -v rz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lrzsz (sz, rz) is not installed";
    ModemSimRig::start({}, 38400, /*terminal=*/true);
    std::string rules;
    for (int i = 0; i < 2000; ++i) rules += static_cast<char>(i * 7);
    testing_support::make_dirs(dir_ / "door");
    testing_support::write_file(dir_ / "door/RULES.TXT", rules);

    // The door's sender, lent the line as the door lends it: lrzsz's sz.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t sz = fork();
    if (sz == 0) {
        const int err = open((dir_ / "sz.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pair[1], STDIN_FILENO);
        dup2(pair[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execlp("sz", "sz", (dir_ / "door/RULES.TXT").c_str(), nullptr);
        _exit(127);
    }
    close(pair[1]);
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    int status = -1;
    bool open_line = true;
    for (int ms = 0; open_line && ms < 30'000; ++ms) {
        char buffer[1024];
        ssize_t n;
        while ((n = read(pair[0], buffer, sizeof buffer)) > 0)
            com_write_string(std::string_view(buffer, static_cast<std::size_t>(n)));
        open_line = n != 0;
        std::string back;
        while (com_rx_waiting()) back.push_back(static_cast<char>(com_read()));
        if (!back.empty() && write(pair[0], back.data(), back.size()) < 0) open_line = false;
        if (open_line) pc::delay_ms(1);
    }
    close(pair[0]);
    waitpid(sz, &status, 0);
    // The door's text at once after the sender's last bytes.
    com_write_string("BBS Rules Successfully Transfered...\r\nReturning you to the BBS\r\n");
    while (!com_all_sent()) pc::delay_ms(1);
    pc::delay_ms(500);
    EXPECT_EQ(finish(), 0) << read_file(dir_ / "out");

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir_ / "sz.err");
    EXPECT_TRUE(read_file(dir_ / "RULES.TXT") == rules) << "rz got the file whole";
    const std::string screen = read_file(dir_ / "screen");
    EXPECT_NE(screen.find("--- modemsim: a ZMODEM download starts: rz receives it ---"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("--- modemsim: the download is done ---\r\n"
                          "BBS Rules Successfully Transfered...\r\nReturning you to the BBS\r\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(read_file(log_).find("BBS Rules Successfully Transfered...\n"), std::string::npos)
        << read_file(log_);
}

TEST_F(ModemSim, AScriptNotRunToItsEndExitsNonZeroAndNamesTheStepThatWaited) {
    start({R"(expect "Name?" send "Bob\r")", R"(expect "Password:")", "wait 100"});
    send("Name?");
    EXPECT_EQ(read_until("\r"), "Bob\r");
    EXPECT_EQ(finish(), 3) << "the program left while the caller waited";
    const std::string waiting = "waiting at -e 2 line 1: expect \"Password:\"";
    EXPECT_NE(testing_support::unwrapped(read_file(dir_ / "out")).find(waiting), std::string::npos)
        << read_file(dir_ / "out");
    EXPECT_NE(read_file(log_).find(waiting), std::string::npos) << read_file(log_);
}

TEST_F(ModemSim, TheTimeoutExitsWith2AndNamesTheStepThatWaited) {
    start({"timeout 1", R"(expect "never sent")"});
    EXPECT_EQ(e2e::wait_exit(pid_, 5000), 2);
    pid_ = -1;
    const std::string out = testing_support::unwrapped(read_file(dir_ / "out"));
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
        {{"-e", "wait 5", "-e", "dial"}, "-e 2: line 1: cannot read \"dial\" statement"},
        {{"--script", "/nonexistent/caller.sim"}, "cannot read /nonexistent/caller.sim"},
    };
    for (const auto& b : bad) {
        const ProgramRun r = run_modemsim(b.args);
        EXPECT_EQ(r.code, 1) << b.error;
        EXPECT_EQ(
            testing_support::unwrapped(r.err).rfind(std::string("modemsim: ") + b.error + "\n", 0),
            0u)
            << r.err;
        EXPECT_NE(r.err.find("usage: modemsim"), std::string::npos) << b.error;
        EXPECT_EQ(r.out.find("PORT"), std::string::npos) << b.error << ": never listened";
    }
}

// "PORT n" goes to standard output, except with --terminal, where standard output is the
// caller's screen: then to the port file alone, or without one to standard error.
TEST(ModemSimOptions, ThePortLineKeepsOffTheCallersScreen) {
    testing_support::TempDir dir;
    const std::string port_file = dir / "port";
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool on_out, on_err;
    } cases[] = {
        {"no terminal", {}, true, false},
        {"a terminal", {"--terminal"}, false, true},
        {"a terminal and a port file", {"--terminal", "--port-file", port_file}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--log", dir / "log", "-e", "timeout 1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = run_modemsim(args);
        EXPECT_EQ(r.code, 2) << c.what << ": no call came";
        EXPECT_EQ(r.out.rfind("PORT ", 0) == 0, c.on_out) << c.what << ": " << r.out;
        EXPECT_EQ(r.err.rfind("PORT ", 0) == 0, c.on_err) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.find("PORT") != std::string::npos, c.on_out) << c.what << ": " << r.out;
        EXPECT_EQ(r.err.find("PORT") != std::string::npos, c.on_err) << c.what << ": " << r.err;
    }
    EXPECT_FALSE(e2e::listening_port(port_file).empty()) << "the port file has it";
}

}  // namespace
