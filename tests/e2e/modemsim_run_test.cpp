// modemsim's caller programs (the run statement): a program that takes the caller's side of
// the call until it ends, with the script going on after it; how a call ends when the
// program fails or is still running; and run statements in a script's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "serial/com_driver.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace serial;
using testing_support::read_file;

class ModemSimCallerProgram : public ::testing::Test {
protected:
    // Starts modemsim with the script statements and wires COM2 to it through the driver.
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
        InstallResult result{99};
        com_install(2, result);
        ASSERT_EQ(result, InstallResult::installed);
        com_set_baud(38400);
        com_set_format(FrameKind::data8_no_parity, 1);
    }
    int finish() {
        com_remove();
        pc::machine_shutdown();
        const int code = e2e::wait_exit(pid_, 10'000);
        pid_ = -1;
        return code;
    }
    void TearDown() override {
        com_remove();
        if (pid_ > 0) e2e::stop(pid_);
    }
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
        while (!com_tx_empty()) pc::delay_ms(1);
        pc::delay_ms(200);  // sent out and seen by the far side
    }
    testing_support::TempDir dir_;
    std::string log_ = dir_ / "modemsim.log";
    pid_t pid_ = -1;
};

TEST_F(ModemSimCallerProgram, TakesTheCallersSideUntilItEndsThenTheScriptGoesOn) {
    start({R"(expect "ready")", R"(run "head -c 5 | tr a-z A-Z; printf '\377\021'")",
           R"(expect "bye" send "ok")"});
    send("ready");
    send("hello");
    EXPECT_EQ(read_until(std::string("HELLO\xFF\x11")), std::string("HELLO\xFF\x11"));
    pc::delay_ms(200);  // the program has ended
    send("bye");
    EXPECT_EQ(read_until("ok"), "ok");
    EXPECT_EQ(finish(), 0) << read_file(dir_ / "out");
    const std::string log = read_file(log_);
    EXPECT_NE(log.find("caller runs: head -c 5"), std::string::npos) << log;
    EXPECT_NE(log.find("caller's program ended: exit code 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("screen: hello"), std::string::npos) << "hello was the program's";
}

TEST_F(ModemSimCallerProgram, AProgramThatFailsEndsTheCallWith4) {
    start({R"(run "exit 3")"});
    pc::delay_ms(300);
    EXPECT_EQ(finish(), 4);
    EXPECT_NE(read_file(log_).find("caller's program ended: exit code 3"), std::string::npos);
}

TEST_F(ModemSimCallerProgram, AProgramStillRunningWhenTheCallEndsIsTheStepThatWaited) {
    start({"wait 10", R"(run "sleep 30")"});
    pc::delay_ms(300);
    EXPECT_EQ(finish(), 3);
    const std::string out = read_file(dir_ / "out");
    EXPECT_NE(out.find("waiting at -e 2 line 1: run \"sleep 30\""), std::string::npos) << out;
}

TEST(ModemSimRunStatement, IsReadWithTheScriptsLineNumbersKept) {
    testing_support::TempDir dir;
    const struct {
        std::string script;
        const char* error;
    } cases[] = {
        {"run rz\n", "caller.sim: line 1: run needs a command in double quotes"},
        {"run \"rz\" now\n", "caller.sim: line 1: run needs a command in double quotes"},
        {"wait 5\nrun \"rz -y\"  # the download\nexpect \"x\"\nbogus\n",
         "caller.sim: line 4: cannot read \"bogus\" statement"},
    };
    for (const auto& c : cases) {
        testing_support::write_file(dir / "caller.sim", c.script);
        const pid_t pid = fork();
        if (pid == 0) {
            const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            dup2(err, STDOUT_FILENO);
            execl(MODEMSIM_PROGRAM, MODEMSIM_PROGRAM, "--script", (dir / "caller.sim").c_str(),
                  nullptr);
            _exit(127);
        }
        EXPECT_EQ(e2e::wait_exit(pid, 5000), 1) << c.script;
        const std::string err = read_file(dir / "err");
        EXPECT_NE(err.find(std::string("modemsim: ") + dir.path() + "/" + c.error),
                  std::string::npos)
            << err;
    }
}

}  // namespace
