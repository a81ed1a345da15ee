// The door program itself on a tty line: build/quorix10 with QUORIX_COM2=tty:/dev/pts/N,
// the pty's far side playing the modem and the caller in real time (pty_modem.h), and a
// test-only library in the door that plays the pty's modem lines (modem_lines_shim.cpp).
// The test process is the BBS: it holds the same tty open with settings of its own, as a
// BBS that started the door does, and must get it back as it was.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pc/line/uucp_lock.h"
#include "tests/e2e/pty_modem.h"
#include "tests/e2e/ser2net_process.h"
#include "tests/support/callers.h"
#include "tests/support/fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::stty_g;
using testing_support::TempDir;

int exclusive_flag(int fd) {
    int on = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &on), 0);
    return on;
}

// Reads what fd has within timeout_ms.
std::string read_for(int fd, int timeout_ms) {
    std::string got;
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
            char buf[256];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
    }
    return got;
}

// One run of the door on the pty: the sample BBS, the lock directory, the door started
// with the shim, and the BBS's descriptor of the tty.
class TtyCall {
public:
    explicit TtyCall(sim::CallScript script) {
        testing_support::make_dirs(dir / "lock");
        far = std::make_unique<e2e::PtyModem>(std::move(script), dir / "modem-lines");
    }
    ~TtyCall() {
        if (door > 0 && !ended) {
            kill(door, SIGKILL);
            waitpid(door, nullptr, 0);
        }
        if (holder >= 0) close(holder);
    }

    // The BBS opens the tty with its own settings: 9600 bit/s, two stop bits, a line
    // discipline with echo and line editing, hardware flow control, hang-up at the last
    // close, no CLOCAL; and, when asked, the exclusive flag.
    void bbs_holds_the_tty(bool exclusive) {
        holder = open(far->tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(holder, &t), 0);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag |= CSTOPB | HUPCL | CRTSCTS | PARODD;
        t.c_cflag &= ~CLOCAL;
        t.c_iflag |= IXON | ICRNL;
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 5;
        ASSERT_EQ(tcsetattr(holder, TCSANOW, &t), 0);
        if (exclusive) {
            ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
        }
    }

    // Starts the door with its COM2 on the pty (through the shim), or on another setting.
    void start(std::string com2 = "") {
        testing_support::write_tree(bbs);
        std::vector<std::string> env;
        if (com2.empty()) {
            env = far->door_environment(MODEM_LINES_SHIM);
            com2 = "tty:" + far->tty();
        }
        std::vector<std::string> params = {"2400", "45", "123", "0", "2"};
        env.push_back("QUORIX_DRIVE_C=" + (dir / "c"));
        env.push_back("QUORIX_COM2=" + com2);
        env.push_back("QUORIX_CONSOLE=headless");
        env.push_back("QUORIX_SCREEN_DUMP=" + (dir / "screen.txt"));
        env.push_back("QUORIX_LOCK_DIR=" + (dir / "lock"));
        env.push_back("PATH=/usr/bin:/bin");
        const std::string door_dir = dir / "c/DOOR";
        const std::string output = dir / "door.out";
        door = fork();
        if (door == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            if (chdir(door_dir.c_str()) != 0) _exit(120);
            std::vector<char*> argv = {const_cast<char*>(QUORIX10_PROGRAM)};
            for (std::string& p : params) argv.push_back(p.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    // Plays the far side until the door ends; its exit code (-1 when it did not end).
    int finish(int timeout_ms = 60'000) {
        int status = 0;
        far->serve_until([&] { return ended = waitpid(door, &status, WNOHANG) == door; },
                         timeout_ms);
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Plays the far side until the caller's script stands at its step `step` (as
    // describe() writes it), or the door has ended.
    bool serve_until_step(const std::string& step, int timeout_ms = 30'000) {
        return far->serve_until([&] { return far->modem().waiting_step() == step; }, timeout_ms);
    }

    std::string lock_path() const { return pc::line::uucp_lock_path(far->tty(), dir / "lock"); }
    std::string log() const { return read_file(dir / "c/DOOR/QUORIX10.LOG"); }
    // What the door wrote to its standard output and error.
    std::string output() const { return read_file(dir / "door.out"); }

    TempDir dir;
    mkbbs::Description bbs = testing_support::sample_bbs(dir / "c");
    std::unique_ptr<e2e::PtyModem> far;
    int holder = -1;
    pid_t door = -1;
    bool ended = false;
};

// The caller gives a long-distance number, which the door turns away, and is handed back.
sim::CallScript long_distance_caller() {
    sim::CallScript s;
    testing_support::gives_a_long_distance_number(s).expect("Returning you to");
    return s;
}

// The caller sees the first question and does nothing more.
sim::CallScript silent_caller() {
    sim::CallScript s;
    s.expect("? (Y/N) ").wait(60'000);
    return s;
}

TEST(TtyDoor, LeavesTheBbssTtyAsItFoundItAtEveryEnd) {
    enum class End { normal, inactivity, sigterm };
    const struct {
        const char* name;
        End end;
        bool bbs_exclusive;
        int exit_code;
    } cases[] = {
        {"a normal end", End::normal, false, 0},
        {"the inactivity time-out", End::inactivity, true, 11},
        {"SIGTERM", End::sigterm, false, 255},
        {"SIGTERM, the BBS holding the exclusive flag", End::sigterm, true, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bbs_exclusive && geteuid() != 0) {
            std::printf("skipped (only root opens a tty through its exclusive flag): %s\n", c.name);
            continue;
        }
        TtyCall call(c.end == End::normal ? long_distance_caller() : silent_caller());
        if (c.end == End::inactivity) call.bbs.config.set("timeout_minutes", "0");
        call.bbs_holds_the_tty(c.bbs_exclusive);
        const std::string before = stty_g(call.far->tty());
        ASSERT_THAT(before, Not(HasSubstr("stty:")));

        call.start();
        if (c.end != End::normal) {
            ASSERT_TRUE(call.serve_until_step("wait 60000")) << call.far->log();
            // While the door runs the tty is the door's: raw at its rate, exclusive, locked.
            termios t{};
            ASSERT_EQ(tcgetattr(call.holder, &t), 0);
            EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
            EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
            EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS | CSTOPB), 0u);
            EXPECT_EQ(exclusive_flag(call.holder), 1);
            EXPECT_EQ(pc::line::lock_file_pid(read_file(call.lock_path())), call.door);
        }
        if (c.end == End::sigterm) kill(call.door, SIGTERM);
        EXPECT_EQ(call.finish(), c.exit_code) << call.far->log();

        EXPECT_EQ(stty_g(call.far->tty()), before);
        EXPECT_EQ(exclusive_flag(call.holder), c.bbs_exclusive ? 1 : 0);
        EXPECT_FALSE(host_exists(call.lock_path())) << "the door's lock file is removed";
        // No hang-up: DTR was never dropped, and the BBS's descriptor works both ways.
        EXPECT_THAT(call.far->log(), Not(HasSubstr("DTR off")));
        EXPECT_NE(call.far->lines().program.load() & TIOCM_DTR, 0);
        EXPECT_GT(call.far->lines().calls.load(), 0u) << "the door read its modem lines";
        ASSERT_EQ(write(call.far->master(), "ping\n", 5), 5);
        EXPECT_THAT(read_for(call.holder, 500), HasSubstr("ping"));
        ASSERT_EQ(write(call.holder, "pong\n", 5), 5);
        EXPECT_THAT(read_for(call.far->master(), 500), HasSubstr("pong"));
    }
}

// The typical call: the caller confirms the number and approves the callback; the door
// drops DTR to hang up, resets and initialises the modem and dials; the modem connects at
// 2400 and the caller gives the password.
sim::CallScript typical_call() {
    sim::CallScript s;
    testing_support::makes_the_typical_call(s);
    return s;
}

// The modem's own view of the typical call, in order, and the door's log of it.
void expect_the_typical_call(const TtyCall& call) {
    EXPECT_TRUE(call.far->modem().script_done()) << call.far->modem().waiting_step();
    const std::string& log = call.far->log();
    std::size_t at = 0;
    for (const char* event : {"DTR off", "modem hangs up", "DCD off", "DTR on", "command: ATH1",
                              "result: OK", "command: ATM1X4V1S0=0H0", "command: ATDT123-4567",
                              "result: CONNECT 2400", "screen: Enter Your Password : ",
                              "caller types: SECRET", "Your number 123-4567 is verified."}) {
        const std::size_t found = log.find(event, at);
        ASSERT_NE(found, std::string::npos) << event << " after offset " << at << " in\n" << log;
        at = found;
    }
    EXPECT_THAT(call.log(), HasSubstr("Started Dialing 123-4567 at "));
    EXPECT_THAT(call.log(), HasSubstr("Final Modem Result=CONNECT 2400\r\n"));
}

TEST(TtyDoor, TheTypicalCallWithItsDtrDropAndCarrier) {
    TtyCall call(typical_call());
    call.bbs_holds_the_tty(false);
    call.start();
    EXPECT_EQ(call.finish(), 0) << call.far->log();
    expect_the_typical_call(call);
    EXPECT_NE(call.far->lines().program.load() & TIOCM_DTR, 0) << "DTR up as the BBS had it";
    EXPECT_FALSE(host_exists(call.lock_path()));
}

// The ser2net recipe of docs/deployment.md, with its contrib/ser2net.yaml: ser2net owns the tty
// (HUPCL cleared before it first opens it) and serves it to one client at a time; the BBS's
// connection is there first, the door's takes the port from it (kickolduser), and the whole call
// runs through ser2net, whose modem-line ioctls on the pty the shim plays.
TEST(TtyDoor, TheTypicalCallThroughSer2netTakingThePortFromTheBbs) {
    if (!e2e::Ser2netProcess::installed())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net); check skipped";
    TtyCall call(typical_call());
    ASSERT_EQ(std::system(("stty -F " + call.far->tty() + " -hupcl").c_str()), 0);
    const e2e::Ser2netProcess server(call.dir.path(), call.far->tty(),
                                     call.far->door_environment(MODEM_LINES_SHIM));
    const int port = server.port();
    // The BBS's connection, made as soon as ser2net listens.
    int bbs = -1;
    for (int i = 0; i < 100 && bbs < 0; ++i) {
        bbs = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(bbs, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(bbs);
            bbs = -1;
            usleep(50'000);
        }
    }
    ASSERT_GE(bbs, 0) << server.output();
    call.far->serve_until([] { return false; }, 300);

    call.start("rfc2217:127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(call.finish(), 0) << call.far->log() << server.output();
    expect_the_typical_call(call);
    EXPECT_GT(call.far->lines().calls.load(), 0u) << "ser2net moved and read the modem lines";
    // The BBS's connection was closed when the door's came.
    std::string bbs_got;
    char buf[256];
    ssize_t n = 0;
    while ((n = recv(bbs, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        bbs_got.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "ser2net kicked the BBS's connection";
    close(bbs);
}

// The caller waits at the door's question for a second and a half, then hangs up: the modem
// drops DCD and the door ends with 12. On a port whose driver reports modem-line changes
// (TIOCMIWAIT), the door reads its lines only when they change: not once while the caller
// waits. On one whose driver cannot (TIOCMIWAIT fails), it reads them on a clock and says
// so, once, in its log at log level 2.
TEST(TtyDoor, ACarrierLossEndsTheDoorWith12) {
    const struct {
        const char* driver;
        int wait_error;
    } cases[] = {{"reports changes", 0}, {"cannot wait for changes", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        sim::CallScript s;
        s.expect("? (Y/N) ").wait(1500).hang_up();
        TtyCall call(std::move(s));
        call.far->lines().wait_error.store(c.wait_error);
        call.bbs.config.set("log_level", "2");
        call.bbs_holds_the_tty(false);
        call.start();
        ASSERT_TRUE(call.serve_until_step("wait 1500")) << call.far->log();
        // A second of the caller's wait. Should this process run so late that the hang-up
        // comes within it, the door reads its lines for that change.
        const e2e::SharedModemLines& lines = call.far->lines();
        const auto changes = [&] {
            return lines.dcd_changes.load() + lines.dsr_changes.load() + lines.cts_changes.load() +
                   lines.ri_changes.load();
        };
        const unsigned reads_before = lines.reads.load();
        const int changes_before = changes();
        call.far->serve_until([] { return false; }, 1000);
        const unsigned reads_while_waiting = lines.reads.load() - reads_before;
        const auto changes_while_waiting = static_cast<unsigned>(changes() - changes_before);
        EXPECT_EQ(call.finish(), 12) << call.far->log();
        EXPECT_THAT(call.far->log(), HasSubstr("caller hangs up"));
        EXPECT_THAT(call.log(), HasSubstr("JOHN SMITH Dropped Carrier on Quorix...\r\n"));
        EXPECT_FALSE(host_exists(call.lock_path()));
        const std::string notice =
            "COM2 does not report modem-line changes: they are read 4 times a second\r\n";
        const std::string log = call.log();
        if (c.wait_error == 0) {
            EXPECT_GT(call.far->lines().waits.load(), 0u) << "the door waited for changes";
            EXPECT_LE(reads_while_waiting, changes_while_waiting)
                << "no modem-line read while nothing changed";
            EXPECT_THAT(log, Not(HasSubstr("does not report")));
        } else {
            const std::size_t at = log.find(notice);
            EXPECT_NE(at, std::string::npos) << log;
            EXPECT_EQ(log.find(notice, at + 1), std::string::npos) << "said once";
        }
    }
}

// The port's far end goes away while the dialer waits for the modem's answer (a USB
// adapter pulled; here the pty's master closed, so the door's reads fail with EIO): the
// door ends with 12 and its log lines, as at the caller's prompts, within a second.
TEST(TtyDoor, TheFarEndGoneWhileDialingEndsTheDoorWith12) {
    sim::CallScript s;
    testing_support::approves_the_callback(s).silent();
    TtyCall call(std::move(s));
    call.bbs_holds_the_tty(false);
    call.start();
    ASSERT_TRUE(call.far->serve_until(
        [&] { return call.far->log().find("command: ATDT123-4567") != std::string::npos; }, 30'000))
        << call.far->log();
    call.far->serve_until([] { return false; }, 3000);  // the door waits for a result
    ASSERT_EQ(waitpid(call.door, nullptr, WNOHANG), 0) << "the door ended on a silent modem";
    // The master closed in place: /dev/null takes its descriptor number, which the far
    // side closes at its end.
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    ASSERT_EQ(dup2(null_fd, call.far->master()), call.far->master());
    close(null_fd);
    const auto gone_at = std::chrono::steady_clock::now();
    int status = 0;
    while (!call.ended && std::chrono::steady_clock::now() < gone_at + std::chrono::seconds(15)) {
        call.ended = waitpid(call.door, &status, WNOHANG) == call.door;
        usleep(1000);
    }
    const auto out_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - gone_at)
                            .count();
    ASSERT_TRUE(call.ended) << "the door still waits";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 12);
    std::printf("the tty's far end gone: the door was out %lld ms later\n",
                static_cast<long long>(out_ms));
    EXPECT_LT(out_ms, 1000);
    EXPECT_THAT(call.log(), HasSubstr("JOHN SMITH Dropped Carrier on Quorix...\r\n"
                                      "Returning user to KIV MAINMENU\r\n"));
    EXPECT_FALSE(host_exists(call.lock_path()));
}

}  // namespace
