// The rules download as a caller gets it: build/quorix10 on the sample BBS with the lrzsz
// wrapper installed as C:\BBS\DSZ.COM, the pre-validated caller MARY JONES (user 124), and
// on the caller's side the real rz of lrzsz, in real time. Once over the network serial
// port with modemsim (rz attached to its caller's side), once over a pseudo-terminal pair
// (rz on the far end). The rules file holds every byte value, so IAC, XON and XOFF bytes are
// carried through the telnet stream and the tty alike. And SIGTERM to the door while the
// transfer program runs: passed on to it, and a program that ignores it is killed 2 s later.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_launch.h"
#include "tests/e2e/process.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Every byte value, each many times over, in an order that puts IAC (FFh) next to itself
// and to XON and XOFF.
std::string all_byte_values() {
    std::string bytes;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    bytes += "\xFF\xFF\x11\x13\xFF\x13\x11\xFF";
    return bytes;
}

bool have_rz() { return system("command -v rz >/dev/null 2>&1") == 0; }

class RulesDownload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_rz()) GTEST_SKIP() << "lrzsz (rz) is not installed";
        bbs_.config.set("rules_downloadable", "1");
        bbs_.put_file("MYRULES.TXT", rules_);
        testing_support::make_dirs(dir_ / "caller");
        testing_support::write_tree(bbs_);
        install_program(QUORIX_SOURCE_DIR "/contrib/dsz");
    }
    void TearDown() override {
        for (pid_t pid : {door_, sim_, caller_})
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) e2e::stop(pid);
    }

    // The transfer program as a sysop installs it: copied to the BBS directory as DSZ.COM.
    void install_program(const std::string& from) {
        const std::string to = dir_ / "c/BBS/DSZ.COM";
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        chmod(to.c_str(), 0755);
    }

    // Starts the door for user 124 with COM2 wired as `com`.
    void start_door(const std::string& com) {
        door_ = fork();
        if (door_ == 0) {
            if (chdir((dir_ / "c/DOOR").c_str()) != 0) _exit(120);
            setenv("QUORIX_DRIVE_C", (dir_ / "c").c_str(), 1);
            setenv("QUORIX_COM2", com.c_str(), 1);
            setenv("QUORIX_CONSOLE", "headless", 1);
            const int err = open((dir_ / "door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            testing_support::exec_program({QUORIX10_PROGRAM, "38400", "45", "124", "0", "2"});
        }
    }

    // Starts modemsim with the caller's script; the port it listens on.
    std::string start_modemsim(const std::string& script) {
        const e2e::Modemsim sim = e2e::start_modemsim(dir_.path(), 60, script);
        sim_ = sim.pid;
        return sim.port;
    }

    std::string log() const { return read_file(dir_ / "c/DOOR/QUORIX10.LOG"); }
    std::string modem_log() const { return read_file(dir_ / "modem.log"); }

    // The caller's answers up to the protocol key, as a script (the menu's second line is
    // the screen's 22nd since the last pause).
    inline static const std::string kAnswers = e2e::kConfirmsTheNumber +
                                               "expect \"rules now? \" send \"Y\"\n"
                                               "expect \"Press any Key to Continue\" send \" \"\n"
                                               "expect \"Choices:\" send \"Z\"\n";

    TempDir dir_;
    mkbbs::Description bbs_ = testing_support::sample_bbs(dir_ / "c");
    const std::string rules_ = all_byte_values();
    pid_t door_ = -1;
    pid_t sim_ = -1;
    pid_t caller_ = -1;
};

TEST_F(RulesDownload, OverTheNetworkSerialPortTheCallersRzGetsTheRulesWhole) {
    const std::string port = start_modemsim(std::string(kAnswers) + "run \"cd '" + dir_ / "caller" +
                                            "' && exec rz -y\"\n"
                                            "expect \"Returning you to\"\n");
    ASSERT_FALSE(port.empty()) << read_file(dir_ / "modemsim.out");
    start_door("rfc2217:127.0.0.1:" + port);
    EXPECT_EQ(e2e::wait_exit(door_, 60'000), 0) << read_file(dir_ / "door.err");
    EXPECT_EQ(e2e::wait_exit(sim_, 10'000), 0) << "rz ended with 0 and the caller saw the rest\n"
                                               << read_file(dir_ / "modemsim.out");
    EXPECT_TRUE(read_file(dir_ / "caller/MYRULES.TXT") == rules_) << "the file came whole";
    EXPECT_THAT(log(), HasSubstr("User has chosen to download the BBS Rules.\r\n"
                                 "MYRULES.TXT successfully downloaded...\r\n"));
    // After rz, the caller sees the door's closing text. (The first bytes the door sends
    // right after the transfer, its success text, may still go to rz as it reads the last
    // "OO" of the ZMODEM session, as with any receiver; the closing text comes 300 ms later.)
    const std::string m = modem_log();
    const auto ended = m.find("caller's program ended: exit code 0\n");
    const auto closing = m.find("screen: Returning you to The Friendly Fox BBS\n");
    ASSERT_NE(ended, std::string::npos) << m;
    EXPECT_TRUE(closing != std::string::npos && closing > ended) << m;
    EXPECT_THAT(read_file(dir_ / "door.err"), HasSubstr("Transfer complete"))
        << "the sender's messages go to the door's standard error";
}

// A pseudo-terminal pair: the door's COM2 is the terminal's device, the caller's side the
// master.
class Pty : public testing_support::Pty {
public:
    // Reads what the door sends until `text` has come (at most 30 s); what came.
    std::string read_until(const std::string& text) {
        std::string got;
        for (int i = 0; i < 3000 && got.find(text) == std::string::npos; ++i) {
            pollfd p{master(), POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            const ssize_t n = read(master(), buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    void type(const std::string& text) {
        [[maybe_unused]] ssize_t n = write(master(), text.data(), text.size());
    }
};

TEST_F(RulesDownload, OverATtyTheCallersRzGetsTheRulesWhole) {
    Pty pty;
    start_door("tty:" + pty.device());
    EXPECT_THAT(pty.read_until("? (Y/N) "), HasSubstr("? (Y/N) "));
    pty.type("Y");
    EXPECT_THAT(pty.read_until("rules now? "), HasSubstr("rules now? "));
    pty.type("Y");
    EXPECT_THAT(pty.read_until("Continue"), HasSubstr("Continue"));
    pty.type(" ");
    EXPECT_THAT(pty.read_until("Choices:"), HasSubstr("Choices:"));
    pty.type("Z");
    // The caller's rz takes the line from here until it has the file.
    caller_ = fork();
    if (caller_ == 0) {
        if (chdir((dir_ / "caller").c_str()) != 0) _exit(120);
        dup2(pty.master(), STDIN_FILENO);
        dup2(pty.master(), STDOUT_FILENO);
        const int err = open((dir_ / "rz.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        execlp("rz", "rz", "-y", nullptr);
        _exit(127);
    }
    EXPECT_EQ(e2e::wait_exit(caller_, 60'000), 0) << read_file(dir_ / "rz.err");
    caller_ = -1;
    // The head of the success line goes to rz while it finishes on the caller's side (the
    // door prints a few milliseconds ahead); the log below tells the success.
    EXPECT_THAT(pty.read_until("Returning you to The Friendly Fox BBS"),
                HasSubstr("...\r\nReturning you to The Friendly Fox BBS"));
    EXPECT_EQ(e2e::wait_exit(door_, 30'000), 0) << read_file(dir_ / "door.err");
    EXPECT_TRUE(read_file(dir_ / "caller/MYRULES.TXT") == rules_) << "the file came whole";
    EXPECT_THAT(log(), HasSubstr("MYRULES.TXT successfully downloaded...\r\n"));
}

// modemsim with the caller at a terminal: a person types the answers, and when the ZMODEM
// session starts the terminal's side runs rz, as a terminal program does, in modemsim's
// directory.
TEST_F(RulesDownload, AtATerminalTheCallersTerminalStartsRzForTheRules) {
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    const std::string screen = dir_ / "screen";
    sim_ = e2e::start_at_terminal({MODEMSIM_PROGRAM, "--port-file", dir_ / "port", "--log",
                                   dir_ / "modem.log", "-e", "timeout 60", "--terminal"},
                                  keys[0], keys[1], screen, dir_ / "modemsim.out", dir_ / "caller");
    close(keys[0]);
    const std::string port = e2e::listening_port(dir_ / "port");
    ASSERT_FALSE(port.empty()) << read_file(dir_ / "modemsim.out");
    start_door("rfc2217:127.0.0.1:" + port);
    // Each answer once its prompt shows on the terminal.
    std::size_t seen = 0;
    for (const auto& [prompt, key] :
         std::vector<std::pair<std::string, std::string>>{{"? (Y/N) ", "Y"},
                                                          {"rules now? ", "Y"},
                                                          {"Press any Key to Continue", " "},
                                                          {"Choices:", "Z"}}) {
        std::size_t at = std::string::npos;
        for (int i = 0;
             i < 1500 && (at = read_file(screen).find(prompt, seen)) == std::string::npos; ++i)
            usleep(10'000);
        ASSERT_NE(at, std::string::npos) << prompt << " in\n" << read_file(screen);
        seen = at + prompt.size();
        ASSERT_EQ(write(keys[1], key.data(), key.size()), 1);
    }
    EXPECT_EQ(e2e::wait_exit(door_, 60'000), 0) << read_file(dir_ / "door.err");
    close(keys[1]);
    EXPECT_EQ(e2e::wait_exit(sim_, 10'000), 0) << read_file(dir_ / "modemsim.out");
    EXPECT_TRUE(read_file(dir_ / "caller/MYRULES.TXT") == rules_) << "the file came whole";
    const std::string shown = read_file(screen);
    EXPECT_THAT(shown, HasSubstr("--- modemsim: a ZMODEM download starts: rz receives it ---"));
    EXPECT_THAT(shown, HasSubstr("--- modemsim: the download is done ---"));
    EXPECT_THAT(shown, HasSubstr("--- modemsim: the download is done ---\r\n"
                                 "BBS Rules Successfully Transfered...\r\n"
                                 "Returning you to The Friendly Fox BBS"))
        << "the terminal goes on after the download, with every byte the door sent after it";
    EXPECT_THAT(read_file(dir_ / "modem.log"),
                HasSubstr("caller's terminal runs rz for a ZMODEM download"));
}

TEST_F(RulesDownload, SigtermWhileTheProgramRunsEndsItAndTheDoorWith255) {
    const std::string started = dir_ / "started";
    const std::string told = dir_ / "told";
    write_file(dir_ / "stuck", "#!/bin/sh\ntrap 'echo TERM > " + told + "; exit 3' TERM\n: > " +
                                   started + "\nwhile :; do sleep 0.05; done\n");
    install_program(dir_ / "stuck");
    const std::string port =
        start_modemsim(std::string(kAnswers) + "expect \"Returning you to\"\n");
    ASSERT_FALSE(port.empty());
    start_door("rfc2217:127.0.0.1:" + port);
    for (int i = 0; i < 3000 && !host_exists(started); ++i) usleep(10'000);
    ASSERT_TRUE(host_exists(started)) << read_file(dir_ / "door.err");
    kill(door_, SIGTERM);
    EXPECT_EQ(e2e::wait_exit(door_, 30'000), 255);
    EXPECT_EQ(read_file(told), "TERM\n") << "the program got SIGTERM too";
    EXPECT_THAT(log(), EndsWith("User has chosen to download the BBS Rules.\r\n"
                                "Quorix was stopped by SIGTERM (exit code 255)\r\n"
                                "Returning user to KIV MAINMENU\r\n" +
                                std::string(69, '-') + "\r\n \r\n"));
    EXPECT_EQ(e2e::wait_exit(sim_, 10'000), 0) << "the caller saw the closing text";
    EXPECT_THAT(modem_log(), HasSubstr("Returning you to The Friendly Fox BBS"));
}

TEST_F(RulesDownload, AProgramThatIgnoresSigtermIsKilledTwoSecondsLaterAndTheDoorEndsWith255) {
    const std::string started = dir_ / "started";
    write_file(dir_ / "deaf", "#!/bin/sh\ntrap '' TERM\necho $$ > " + started +
                                  "\nwhile :; do sleep 0.05; done\n");
    install_program(dir_ / "deaf");
    const std::string port =
        start_modemsim(std::string(kAnswers) + "expect \"Returning you to\"\n");
    ASSERT_FALSE(port.empty());
    start_door("rfc2217:127.0.0.1:" + port);
    for (int i = 0; i < 3000 && read_file(started).empty(); ++i) usleep(10'000);
    const int program = std::atoi(read_file(started).c_str());
    ASSERT_GT(program, 0) << read_file(dir_ / "door.err");
    const long long stopped_at = e2e::monotonic_ms();
    kill(door_, SIGTERM);
    EXPECT_EQ(e2e::wait_exit(door_, 30'000), 255);
    const long long took_ms = e2e::monotonic_ms() - stopped_at;
    EXPECT_GE(took_ms, 1900) << "the program had its 2 s to end";
    EXPECT_LT(took_ms, 15'000);
    EXPECT_NE(kill(program, 0), 0) << "the program is gone";
    EXPECT_THAT(log(), EndsWith("User has chosen to download the BBS Rules.\r\n"
                                "Quorix was stopped by SIGTERM (exit code 255)\r\n"
                                "Returning user to KIV MAINMENU\r\n" +
                                std::string(69, '-') + "\r\n \r\n"));
    EXPECT_FALSE(host_exists(dir_ / "c/DOOR/QRIXNODE.BSY"));
    EXPECT_EQ(e2e::wait_exit(sim_, 10'000), 0) << "the line came back: the caller saw the end";
    EXPECT_THAT(modem_log(), HasSubstr("Returning you to The Friendly Fox BBS"));
}

}  // namespace
