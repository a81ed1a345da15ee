// The sysop's terminal under faults, with the real door drawing on a pseudo-terminal: a
// SIGTERM or SIGHUP at a prompt takes the exit road and gives the terminal back as it was
// (its settings, the main screen, the cursor); line noise from the caller, planted escape
// sequences among it, never reaches the terminal as raw escape sequences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/e2e/door_launch.h"
#include "tests/e2e/peer_door.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;

// The door with the sysop's console on a pseudo-terminal of 80x25.
struct TerminalRig : e2e::PeerDoor {
    std::string slave_path;
    int master = -1;
    int slave = -1;     // held open, so the terminal's settings can be read after the door
    std::string shown;  // every byte the door wrote to the terminal
    int killed_by = 0;  // the signal that ended the door without its exit road, if one did

    TerminalRig() {
        master = e2e::open_terminal(&slave_path);
        slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    }
    ~TerminalRig() {
        stop();
        close(slave);
        close(master);
    }
    void start(std::vector<std::string> params) { PeerDoor::start(std::move(params), slave_path); }
    // Reads the caller's side and the terminal until `text` is on the caller's screen.
    bool caller_sees(const char* text, int timeout_ms) {
        const long long until = e2e::monotonic_ms() + timeout_ms;
        while (e2e::monotonic_ms() < until) {
            e2e::drain_terminal(master, &shown);
            if (peer.data().find(text) != std::string::npos) return true;
            if (!peer.read_some(20)) return false;
        }
        return false;
    }
    int wait_end(int timeout_ms) {
        int code = -1;
        const long long until = e2e::monotonic_ms() + timeout_ms;
        while (e2e::monotonic_ms() < until) {
            e2e::drain_terminal(master, &shown);
            peer.read_some(5);
            int status = 0;
            if (waitpid(door, &status, WNOHANG) == door) {
                if (WIFSIGNALED(status)) killed_by = WTERMSIG(status);
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                door = -1;
                break;
            }
        }
        e2e::drain_terminal(master, &shown);
        return code;
    }
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(SysopTerminal, ASignalAtAPromptGivesTheTerminalBackAsItWas) {
    for (const int signo : {SIGTERM, SIGHUP}) {
        const std::string name = signo == SIGTERM ? "SIGTERM" : "SIGHUP";
        TerminalRig rig;
        termios before{};
        ASSERT_EQ(tcgetattr(rig.slave, &before), 0);
        rig.start({"115200", "45", "123", "1", "2"});
        ASSERT_TRUE(rig.peer.accept_client(10'000)) << name;
        ASSERT_TRUE(rig.caller_sees("? (Y/N) ", 15'000)) << name << rig.peer.data();
        termios during{};
        tcgetattr(rig.slave, &during);
        EXPECT_FALSE(same_settings(before, during)) << name << ": the renderer set its modes";
        usleep(300'000);
        kill(rig.door, signo);
        EXPECT_EQ(rig.wait_end(15'000), 255) << name;
        termios after{};
        ASSERT_EQ(tcgetattr(rig.slave, &after), 0);
        EXPECT_TRUE(same_settings(before, after)) << name << ": the terminal's settings";
        // The main screen is back and the cursor shows: the last switch to the alternate
        // screen and the last hiding of the cursor are both undone after them.
        const std::size_t alt_on = rig.shown.rfind("\x1b[?1049h");
        ASSERT_NE(alt_on, std::string::npos) << name;
        EXPECT_NE(rig.shown.find("\x1b[?1049l", alt_on), std::string::npos) << name;
        const std::size_t cursor_off = rig.shown.rfind("\x1b[?25l");
        if (cursor_off != std::string::npos) {
            EXPECT_NE(rig.shown.find("\x1b[?25h", cursor_off), std::string::npos) << name;
        }
        const std::string log = read_file(rig.dir / "c/DOOR/QUORIX10.LOG");
        EXPECT_THAT(log, EndsWith("Quorix was stopped by " + name +
                                  " (exit code 255)\r\nReturning user to KIV MAINMENU\r\n" +
                                  std::string(69, '-') + "\r\n \r\n"));
        EXPECT_FALSE(host_exists(rig.dir / "c/DOOR/QRIXNODE.BSY")) << name;
        EXPECT_THAT(rig.peer.data(), HasSubstr("Returning you to The Friendly Fox BBS")) << name;
    }
}

TEST(SysopTerminal, LineNoiseNeverReachesItAsRawEscapeSequences) {
    // Sequences a terminal would obey: set the window title, ask for a report, switch the
    // screen and the printer, a device control string. None is ever the renderer's own.
    const std::string planted[] = {
        "\x1b]2;QX-PLANTED\x07", "\x1b[6n", "\x1b[21t", "\x1b[5i", "\x1bP$q\"p\x1b\\",
        "\x1b]0;QX-TITLE\x1b\\"};
    std::mt19937 random(7);
    std::string noise;
    while (noise.size() < 32 * 1024) {
        for (int i = 0; i < 200; ++i) noise += static_cast<char>(random());
        noise += planted[random() % std::size(planted)];
    }
    TerminalRig rig;
    // ANSI on: what the door echoes goes through its local ANSI interpreter.
    rig.start({"115200", "45", "123", "1", "2"});
    ASSERT_TRUE(rig.peer.accept_client(10'000));
    ASSERT_TRUE(rig.caller_sees("? (Y/N) ", 15'000)) << rig.peer.data();
    ASSERT_TRUE(rig.peer.send(noise));
    // The noise takes the door where it takes it; three seconds later the caller hangs up.
    const long long until = e2e::monotonic_ms() + 3000;
    while (e2e::monotonic_ms() < until) {
        e2e::drain_terminal(rig.master, &rig.shown);
        rig.peer.read_some(10);
    }
    // The caller hangs up. If the noise had the door dial, it waits for a modem that no
    // longer answers (the dialer watches no carrier), and the sysop stops it.
    rig.peer.close_connection();
    int code = rig.wait_end(5000);
    if (code < 0 && rig.door > 0) {
        kill(rig.door, SIGTERM);
        code = rig.wait_end(10'000);
    }
    EXPECT_GE(code, 0) << "the door ended";
    EXPECT_EQ(rig.killed_by, 0) << "no crash";
    for (const std::string& p : planted)
        EXPECT_THAT(rig.shown, Not(HasSubstr(p))) << ::testing::PrintToString(p);
    EXPECT_THAT(rig.shown, Not(HasSubstr("\x1b]"))) << "no operating system command at all";
    EXPECT_THAT(rig.shown, Not(HasSubstr("\x1bP"))) << "no device control string at all";
}

}  // namespace
