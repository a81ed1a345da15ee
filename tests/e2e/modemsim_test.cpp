// The modem simulator in front of the machine's rfc2217 line, driven through the serial
// driver as the door drives it: a call handed over on line, a hang-up by DTR, modem
// commands, a dial answered by the script, and the caller typing at a prompt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pc/machine.h"
#include "serial/com_driver.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"
#include "tools/modemsim/script.h"

namespace {

using namespace serial;
using testing_support::read_file;

class ModemSim : public ::testing::Test {
protected:
    // Starts modemsim with the script statements and wires COM2 to it.
    void start(const std::vector<std::string>& statements) {
        std::vector<std::string> argv = {MODEMSIM_PROGRAM, "--port-file", dir_ / "port", "--log",
                                         log_};
        for (const std::string& s : statements) {
            argv.push_back("-e");
            argv.push_back(s);
        }
        pid_ = e2e::start(argv, dir_ / "out");
        std::string port;
        for (int i = 0; i < 500 && port.empty(); ++i) {
            usleep(10'000);
            if (testing_support::host_exists(dir_ / "port")) port = read_file(dir_ / "port");
        }
        ASSERT_FALSE(port.empty()) << read_file(dir_ / "out");
        pc::Settings s;
        s.com[1] = "rfc2217:127.0.0.1:" + port.substr(0, port.find('\n'));
        pc::boot(s);
        serial::InstallResult result{99};
        com_install(2, result);
        ASSERT_EQ(result, InstallResult::installed);
        com_set_baud(2400);
        com_set_format(serial::FrameKind::data8_no_parity, 1);
    }
    // Hangs up the connection as the program's end does; modemsim's exit code.
    int finish() {
        com_remove();
        pc::machine_shutdown();
        const int code = e2e::wait_exit(pid_, 5000);
        pid_ = -1;
        return code;
    }
    void TearDown() override {
        com_remove();
        if (pid_ > 0) e2e::stop(pid_);
    }
    // Reads what arrives until `text` has come, or ms pass.
    std::string read_until(const std::string& text, unsigned ms = 3000) {
        std::string got;
        for (unsigned i = 0; i < ms && got.find(text) == std::string::npos; ++i) {
            while (com_rx_waiting()) got.push_back(static_cast<char>(com_read()));
            if (got.find(text) == std::string::npos) pc::delay_ms(1);
        }
        return got;
    }
    void send(const std::string& text) {
        com_write_string(text);
        while (!com_tx_has_room()) pc::delay_ms(1);
        pc::delay_ms(100);  // sent out and seen by the far side
    }
    testing_support::TempDir dir_;
    std::string log_ = dir_ / "modemsim.log";
    pid_t pid_ = -1;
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

TEST(ModemSimScript, StatementsAndErrors) {
    modemsim::Script s;
    std::string error;
    ASSERT_TRUE(
        modemsim::parse_script("# a comment\n"
                               "dial \"(555) 123-4567\" BUSY \"CONNECT 9600\"  # trailing comment\n"
                               "dial * 3\n"
                               "at 1500 cts off\n"
                               "expect \"Name? \" send \"Bob\\r\\x1B[0m\"\n"
                               "wait 250\n"
                               "dcd off\n"
                               "\n"
                               "dial-delay 50\n"
                               "timeout 9\n",
                               &s, &error))
        << error;
    ASSERT_EQ(s.dials.size(), 2u);
    EXPECT_EQ(s.dials[0].number, "5551234567");
    EXPECT_EQ(s.dials[0].results, (std::vector<std::string>{"BUSY", "CONNECT 9600"}));
    EXPECT_EQ(s.dials[1].number, "") << "any number";
    ASSERT_EQ(s.timed.size(), 1u);
    EXPECT_EQ(s.timed[0].at_ms, 1500);
    EXPECT_FALSE(s.timed[0].up);
    ASSERT_EQ(s.caller.size(), 4u);
    EXPECT_EQ(s.caller[1].text, "Bob\r\x1B[0m");
    EXPECT_EQ(s.caller[2].ms, 250);
    EXPECT_EQ(s.dial_delay_ms, 50);
    EXPECT_EQ(s.timeout_s, 9);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"dial 555", "line 1: cannot read \"dial\" statement"},
        {"\nexpect \"open", "line 2: unterminated string"},
        {"at soon dcd off", "line 1: cannot read \"at\" statement"},
        {"send \"\\xZ1\"", "line 1: \\x needs two hex digits"},
        {"cts sideways", "line 1: cannot read \"cts\" statement"},
        {"timeout x", "line 1: timeout needs a number"},
    };
    for (const auto& b : bad) {
        modemsim::Script ignored;
        EXPECT_FALSE(modemsim::parse_script(b.text, &ignored, &error)) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
    }
    for (const char* r : {"CONNECT", "CONNECT 2400/ARQ", "1", "10", "25"})
        EXPECT_TRUE(modemsim::is_connect(r)) << r;
    for (const char* r : {"NO CARRIER", "BUSY", "3", "11", "RINGING", " CONNECT"})
        EXPECT_FALSE(modemsim::is_connect(r)) << r;
}

}  // namespace
