// The door program itself, as a BBS starts it: build/quorix10 on the sample BBS, its COM2
// wired to the modem simulator on loopback, the sysop's console headless.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

class Door : public ::testing::Test {
protected:
    void SetUp() override { bbs_.drives = {{'C', dir_ / "c"}}; }
    void TearDown() override {
        // A check that failed half-way leaves nothing running.
        for (pid_t pid : {door_, sim_})
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) e2e::stop(pid);
    }

    // Starts modemsim with the caller's script and the door with its parameters.
    void start(const std::string& caller_script,
               std::vector<std::string> params = {"2400", "45", "123", "0", "2"}) {
        testing_support::make_dirs(dir_ / "c");
        mkbbs::build(bbs_);
        write_file(dir_ / "caller.sim", "timeout 60\n" + caller_script);
        sim_ = e2e::start({MODEMSIM_PROGRAM, "--port", "0", "--port-file", dir_ / "port", "--log",
                           dir_ / "modem.log", "--script", dir_ / "caller.sim"},
                          dir_ / "modemsim.out");
        const std::string port = e2e::listening_port(dir_ / "port");
        ASSERT_FALSE(port.empty()) << "modemsim did not start";
        door_ = fork();
        if (door_ == 0) {
            if (chdir((dir_ / "c/DOOR").c_str()) != 0) _exit(120);
            setenv("QUORIX_DRIVE_C", (dir_ / "c").c_str(), 1);
            setenv("QUORIX_COM2", ("rfc2217:127.0.0.1:" + port).c_str(), 1);
            setenv("QUORIX_CONSOLE", "headless", 1);
            setenv("QUORIX_SCREEN_DUMP", (dir_ / "screen.txt").c_str(), 1);
            std::vector<char*> argv = {const_cast<char*>(QUORIX10_PROGRAM)};
            for (std::string& p : params) argv.push_back(p.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    int door_exit(int timeout_ms = 30'000) {
        const int code = e2e::wait_exit(door_, timeout_ms);
        e2e::wait_exit(sim_, 5000);
        return code;
    }

    std::string log() const { return read_file(dir_ / "c/DOOR/QUORIX10.LOG"); }
    std::string modem_log() const { return read_file(dir_ / "modem.log"); }
    bool busy_file_left() const { return host_exists(dir_ / "c/DOOR/QRIXNODE.BSY"); }

    TempDir dir_;
    mkbbs::Description bbs_ = mkbbs::sample();
    pid_t sim_ = -1;
    pid_t door_ = -1;
};

TEST_F(Door, StartUpShowsTheOpeningScreenAndHandsTheCallerBack) {
    // Past the opening screen the caller gives a long-distance number, which the door turns
    // away as not a local call, and hands the caller back.
    start(
        "expect \"? (Y/N) \" send \"N\"\n"
        "expect \": \" send \"2125550000\\r\"\n"
        "expect \"? (Y/N) \" send \"Y\"\n"
        "expect \"Press any Key to Continue\" send \" \"\n"
        "expect \"Returning you to\"\n");
    EXPECT_EQ(door_exit(), 0);
    EXPECT_THAT(modem_log(), HasSubstr("screen:    Welcome to The Friendly Fox BBS, John!"));
    EXPECT_THAT(modem_log(), HasSubstr("screen: Returning you to The Friendly Fox BBS"));
    EXPECT_THAT(modem_log(), HasSubstr("rate 2400"));
    EXPECT_THAT(log(), HasSubstr("Validation attempt on : JOHN SMITH #123\r\n"
                                 "1-212-555-0000 is not a local call!\r\n"));
    EXPECT_THAT(log(), HasSubstr("Returning user to KIV MAINMENU\r\n"));
    EXPECT_FALSE(busy_file_left());
    EXPECT_THAT(read_file(dir_ / "screen.txt"), HasSubstr("Connected on COM2 at 2400 Baud"));
}

// The callback as it happens on a real line: the door hangs up, the modem simulator plays
// the modem, the door dials the translated number and the caller, called back, is asked
// for the password.
TEST_F(Door, TheCallbackDialsConnectsAndAsksForThePassword) {
    start(
        "dial \"123-4567\" \"CONNECT 2400\"\n"
        "dial-delay 1500\n"
        "expect \"? (Y/N) \" send \"Y\"\n"
        "expect \"Continue ? (Y/N) \" send \"Y\"\n"
        "expect \"Press any Key to Continue\" send \" \"\n"
        "expect \"Enter Your Password : \" send \"SECRET\\r\"\n"
        "expect \"Returning you to\"\n");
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
    kill(door_, SIGTERM);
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
    testing_support::make_dirs(dir_ / "c");
    mkbbs::build(bbs_);
    door_ = fork();
    if (door_ == 0) {
        if (chdir((dir_ / "c/DOOR").c_str()) != 0) _exit(120);
        setenv("QUORIX_DRIVE_C", (dir_ / "c").c_str(), 1);
        setenv("QUORIX_COM2", "rfc2217:127.0.0.1:1", 1);  // nothing listens there
        setenv("QUORIX_CONSOLE", "headless", 1);
        setenv("QUORIX_SCREEN_DUMP", (dir_ / "screen.txt").c_str(), 1);
        const int out = open((dir_ / "door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(QUORIX10_PROGRAM, QUORIX10_PROGRAM, "2400", "45", "123", "0", "2", nullptr);
        _exit(127);
    }
    EXPECT_EQ(e2e::wait_exit(door_, 30'000), 12) << read_file(dir_ / "door.out");
    EXPECT_THAT(read_file(dir_ / "screen.txt"), HasSubstr("No hardware for port 2"));
    EXPECT_THAT(read_file(dir_ / "c/DOOR/Quorix.Err"),
                HasSubstr("COM2 (rfc2217:127.0.0.1:1): cannot connect to 127.0.0.1:1: "
                          "Connection refused; no UART at that port\r\n"))
        << "the reason stays in the error log";
    EXPECT_FALSE(busy_file_left());
}

}  // namespace
