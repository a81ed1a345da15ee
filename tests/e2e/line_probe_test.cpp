// quorix10 --test-line through the peers a sysop's port can have behind it: modemsim as an
// RFC 2217 server, a plain TCP port, a refused connection; and a pseudo-terminal whose far
// side plays the modem (answering, silent, garbled), whose lock a live process holds, or with
// a caller on line. Each row's report is compared line for line as the sysop reads it, with
// its exit code; a tty row also shows the port left as found: `stty -g` of the tty, its DTR
// and RTS, its lock directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/line/uucp_lock.h"
#include "pc/messages/console_messages.h"
#include "tests/e2e/process.h"
#include "tests/e2e/pty_modem.h"
#include "tests/e2e/ser2net_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::stty_g;
using testing_support::TempDir;

// A line of the report as the sysop reads it: a finding ("ok   COM2: ...") broken between
// words at 80 columns, its continuation lines 5 blanks in; a line the modem sent, 5 blanks
// in (7 for its own continuation).
struct Shown {
    // Held without its leading blanks: report_of puts them in, so the expected texts in the tests
    // read as plain sentences.
    std::string text;
    bool quoted = false;
};

// Joins the lines into the exact text expected on standard output, a newline after each. A quoted
// line gets its 5 blanks before it is wrapped, not after, so they count towards the 80 columns and
// a long modem line breaks where the program breaks it.
std::string report_of(const std::vector<Shown>& lines) {
    std::string out;
    for (const Shown& l : lines)
        out += (l.quoted ? pc::wrap_columns("     " + l.text, 80, 7)
                         : pc::wrap_columns(l.text, 80, 5)) +
               "\n";
    return out;
}

// The name the host gives a process (/proc/PID/comm).
std::string process_name(pid_t pid) {
    // The kernel ends comm with a newline, which would split the finding that quotes the name; it
    // is stripped here.
    std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// What one run left behind. exit_code stays -1 until test_line has waited for the process, so a
// result never filled in cannot pass for a success.
struct LineRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// quorix10 --test-line with the environment, its standard output and error kept apart; while
// it runs, serve() plays the far side (a pty's modem) when there is one.
LineRun test_line(const TempDir& dir, const std::vector<std::string>& env,
                  const std::vector<std::string>& words, e2e::PtyModem* far = nullptr) {
    // The child only redirects its output and becomes the program; the parent plays the modem
    // meanwhile, since a program waiting for an answer to AT would otherwise get none.
    const pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC matters where one directory serves several runs, as in the retry loop of
        // ThroughSer2net: without it the tail of a longer earlier report would stay behind a
        // shorter one.
        const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<std::string> argv = {QUORIX10_PROGRAM, "--test-line"};
        argv.insert(argv.end(), words.begin(), words.end());
        // execve wants an array of char pointers with a null at its end. The pointers are taken
        // only once argv is complete: a vector that grows moves its strings, and the pointer to a
        // short one would then dangle. The environment below is built in the same order for the
        // same reason.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // execve replaces the whole environment, so the program sees these variables and PATH and
        // nothing of the shell that started the tests; a QUORIX_COM1 set there cannot change a
        // result.
        std::vector<std::string> environment = env;
        environment.push_back("PATH=/usr/bin:/bin");
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        // Reached only when execve failed. _exit rather than exit, because the child is a copy of
        // the test process and must not run its exit handlers or flush its buffered output a
        // second time. 127 is the shell's code for a command it could not run.
        _exit(127);
    }
    LineRun r;
    int status = 0;
    // Remembers that the lambda below has already reaped the child. A pid can be waited for once
    // only, so a second wait would fail and the status would be lost.
    bool ended = false;
    if (far != nullptr)
        far->serve_until([&] { return ended = waitpid(pid, &status, WNOHANG) == pid; }, 30'000);
    // Taken when there is no far side to play, or when the program was still running after the 30
    // seconds of serving.
    if (!ended)
        r.exit_code = e2e::wait_exit(pid, 30'000);
    else
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the process has ended, so both files are complete.
    r.out = read_file(dir / "out");
    r.err = read_file(dir / "err");
    return r;
}

// The end of the report whenever the modem answers, shared by the network and the tty rows. It
// includes the closing "nothing was dialled" line, so a row that appends this list must append
// nothing after it.
const std::vector<Shown> kAtAndV = {
    {"note COM1: its settings (AT&V), for you to read: the door needs the modem to hang up "
     "when DTR drops (AT&D2) and to show the carrier only while there is one (AT&C1); put both "
     "in its stored profile (AT&D2&C1&W) or in the init string, option [O]:"},
    {"ACTIVE PROFILE:", true},
    {"E1 V1 &C1 &D2", true},
    {"STORED PROFILE 0:", true},
    {"E1 V1 &C1 &D2", true},
    {"ok   COM1: nothing was dialled; the port is left as it was found"},
};

// The text after "warn COM1 (...): ", the first line expected in each row of NetworkSerialPorts,
// even where the connection is then refused: the warning does not depend on what the server turns
// out to be.
const std::string kKickOldUser =
    "a network serial port: a ser2net with kickolduser: true gives the port to the newest "
    "connection, so this test takes it from whoever holds it now (the BBS, or a door with its "
    "caller) for the test's few seconds";

// Each row runs the program once against one kind of server and builds the whole expected report,
// so an extra, missing or reordered line fails it. Exit code 0 goes with a modem that answered, 1
// with a port that could not be used, whether it refused the connection or spoke no RFC 2217.
TEST(TestLine, NetworkSerialPorts) {
    enum class Server { rfc2217, plain, refused };
    const struct {
        const char* name;
        Server server;
        int exit_code;
    } rows[] = {
        {"modemsim, an RFC 2217 server with an idle modem", Server::rfc2217, 0},
        {"a plain TCP port in front of the modem (no RFC 2217)", Server::plain, 1},
        {"a refused connection", Server::refused, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        e2e::Modemsim sim;
        std::string port = "1";  // nothing listens there
        if (row.server != Server::refused) {
            sim = e2e::start_modemsim(dir.path(), 20, "idle\n",
                                      row.server == Server::plain
                                          ? std::vector<std::string>{"--plain"}
                                          : std::vector<std::string>{});
            ASSERT_FALSE(sim.port.empty()) << read_file(dir / "modemsim.out");
            port = sim.port;
        }
        const std::string wiring = "rfc2217:127.0.0.1:" + port;
        const std::string where = "COM1 (" + wiring + ")";
        // Only the port number is given, no rate, so the program uses its default: the 38400 bps
        // in the finding below. The tty rows pass 2400 and expect that instead.
        const LineRun r = test_line(dir, {"QUORIX_COM1=" + wiring}, {"1"});
        std::vector<Shown> want = {{"warn " + where + ": " + kKickOldUser}};
        switch (row.server) {
            case Server::rfc2217:
                want.push_back({"ok   " + where + ": connected to 127.0.0.1:" + port});
                want.push_back(
                    {"ok   COM1: the server speaks RFC 2217 (it agreed to "
                     "COM-PORT-OPTION); its signature: \"modemsim 1.0.0\""});
                want.push_back(
                    {"ok   COM1: the modem lines as the server reports them: DCD off, DSR on, "
                     "CTS on"});
                want.push_back({"ok   COM1: the modem answers AT with OK at 38400 bps"});
                want.push_back({"ok   COM1: ATI: \"MODEMSIM HAYES MODEL 1\""});
                want.insert(want.end(), kAtAndV.begin(), kAtAndV.end());
                break;
            case Server::plain:
                want.push_back({"fail " + where + ": 127.0.0.1:" + port +
                                " does not speak RFC 2217 (ser2net: accepter telnet(rfc2217))"});
                break;
            case Server::refused:
                want.push_back({"fail " + where +
                                ": cannot connect to 127.0.0.1:1: Connection refused; no UART at "
                                "that port"});
                break;
        }
        EXPECT_EQ(r.out, report_of(want));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, row.exit_code);
        // The refused row starts no simulator and has no log. The others wait for the simulator
        // first, so that the log is read after its last lines are written.
        if (sim.pid > 0) {
            e2e::wait_exit(sim.pid, 5000);
            const std::string log = read_file(dir / "modem.log");
            // The test dials nothing, and leaves the modem's settings alone (no ATZ, no &W).
            EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("dial")));
            if (row.server == Server::rfc2217) {
                // The newline belongs to the match: without it "command: AT&V" alone would satisfy
                // this check, and a plain AT that was never sent would go unnoticed.
                EXPECT_THAT(log, ::testing::HasSubstr("command: AT\n"));
                EXPECT_THAT(log, ::testing::HasSubstr("command: AT&V\n"));
                // With &D2 in the modem's profile a drop of DTR means hang up, so the run must not
                // lower it even for a moment.
                EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("DTR off")));
            }
        }
    }
}

// A live process that holds a lock, for as long as the object lives.
struct LockHolder {
    // The child sleeps in pause() and does nothing else; its pid is what the test writes into the
    // lock file as the owner.
    LockHolder() {
        pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    // The waitpid after the kill reaps the child; a zombie would keep its pid in the process
    // table, and a lock naming it could still look held.
    ~LockHolder() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

// Each row sets up a tty as a BBS would leave it, runs the line test on it, then checks the report
// and that the port is unchanged. The exit codes tell the outcomes apart: 0 the modem answered, 2
// the port is locked, 3 the carrier is up, 4 no proper OK came.
TEST(TestLine, TtysWithAModemBehindThem) {
    enum class Far { answers, silent, garbled, locked, carrier_up };
    const struct {
        const char* name;
        Far far;
        int exit_code;
        // Rows that leave this out get both lines up. The second row gives 0, so a program that
        // simply raised DTR and RTS at the end, instead of putting back what it found, would fail
        // there.
        int controls = TIOCM_DTR | TIOCM_RTS;  // DTR and RTS as the BBS left them
    } rows[] = {
        {"an idle modem that answers", Far::answers, 0},
        {"an idle modem that answers, DTR and RTS found down", Far::answers, 0, 0},
        {"a modem that answers nothing", Far::silent, 4},
        {"a modem heard at another rate (garbled)", Far::garbled, 4},
        {"a port whose lock a live process holds", Far::locked, 2},
        {"a caller on line: the carrier up", Far::carrier_up, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // A lock directory of the test's own, named to the program by QUORIX_LOCK_DIR, so the run
        // neither meets nor leaves locks in the system's.
        testing_support::make_dirs(dir / "lock");
        sim::CallScript script;
        // A script without idle() has the carrier up from the start. The silent and garbled rows
        // need idle() too: with the carrier up the program would stop before sending the AT they
        // are about.
        if (row.far != Far::carrier_up) script.idle();
        if (row.far == Far::silent) script.silent();
        if (row.far == Far::garbled) script.garbled();
        e2e::PtyModem far(script, dir / "modem-lines");
        const std::string tty = far.tty();
        // The BBS holds the tty with settings of its own, hang-up at the last close among them.
        const int bbs = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(bbs, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(bbs, &t), 0);
        // 9600 differs from the 2400 the run asks for, so a rate that was not put back shows in
        // the stty comparison.
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag |= CSTOPB | HUPCL | CRTSCTS;
        t.c_lflag |= ICANON | ECHO;
        ASSERT_EQ(tcsetattr(bbs, TCSANOW, &t), 0);
        const std::string lock = pc::line::uucp_lock_path(tty, dir / "lock");
        std::unique_ptr<LockHolder> holder;
        std::string lock_bytes;
        if (row.far == Far::locked) {
            holder = std::make_unique<LockHolder>();
            char text[16];
            // The usual UUCP lock format: the pid in ten columns, padded with blanks, and a
            // newline. Pid 4321 gives six blanks, "4321" and the newline, 11 bytes, which fit in
            // text with its closing zero.
            std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(holder->pid));
            lock_bytes = text;
            testing_support::write_file(lock, lock_bytes);
        }
        far.set_program_lines(row.controls);
        // Taken after the last change made here, so it is the state the program finds and must
        // restore.
        const std::string settings_before = stty_g(tty);

        std::vector<std::string> env = far.door_environment(MODEM_LINES_SHIM);
        env.push_back("QUORIX_COM1=tty:" + tty);
        env.push_back("QUORIX_LOCK_DIR=" + (dir / "lock"));
        const LineRun r = test_line(dir, env, {"1", "2400"}, &far);

        const std::string where = "COM1 (tty:" + tty + ")";
        std::vector<Shown> want;
        if (row.far == Far::locked) {
            // The sole finding of a locked port. The holder was forked without an exec, so it
            // bears the test program's own name; that is why the name is read from the host and
            // not written out here.
            want.push_back({"fail " + where + ": in use: locked by process " +
                            std::to_string(holder->pid) + " (" + process_name(holder->pid) + ") (" +
                            lock +
                            "): the test opens nothing and sends nothing; run it while no "
                            "program holds the port"});
        } else {
            want.push_back({"ok   " + where + ": " + tty + " opened; its lock " + lock +
                            " made for this run"});
            want.push_back({std::string("ok   COM1: the modem lines as the port shows them: DCD ") +
                            (row.far == Far::carrier_up ? "on" : "off") + ", DSR on, CTS on"});
        }
        switch (row.far) {
            case Far::answers:
                want.push_back({"ok   COM1: the modem answers AT with OK at 2400 bps"});
                want.push_back({"ok   COM1: ATI: \"MODEMSIM HAYES MODEL 1\""});
                want.insert(want.end(), kAtAndV.begin(), kAtAndV.end());
                break;
            case Far::silent:
                want.push_back(
                    {"fail COM1: no answer to AT at 2400 bps within 3 s: the modem is "
                     "switched off, not on this port, or set to answer nothing "
                     "(ATQ1)"});
                break;
            case Far::garbled:
                // "AT" CR echoed, then CR LF "OK" CR LF, each byte another one.
                want.push_back(
                    {"fail COM1: the answer to AT at 2400 bps is not OK: "
                     "\"\\xF8}\\x8C\\x8CwZ>\\x8Cw\": the modem talks at "
                     "another rate or frame, or the line is noisy"});
                break;
            case Far::locked: break;
            case Far::carrier_up:
                want.push_back(
                    {"fail COM1: the carrier (DCD) is up: a caller may be on line, or "
                     "the modem shows the carrier always (AT&C0; the door needs "
                     "AT&C1); nothing was sent to the modem"});
                break;
        }
        EXPECT_EQ(r.out, report_of(want));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, row.exit_code);

        // The port as it was found: its settings, DTR and RTS, its lock.
        EXPECT_EQ(stty_g(tty), settings_before);
        // The DTR and RTS bits as last set through the shim.
        EXPECT_EQ(far.lines().program.load(), row.controls);
        if (row.far == Far::locked) {
            // Another process's lock must survive byte for byte; the else branch wants the
            // opposite, the run's own lock removed.
            EXPECT_EQ(read_file(lock), lock_bytes);
            EXPECT_EQ(far.lines().calls.load(), 0u) << "the tty was opened and asked";
        } else {
            EXPECT_FALSE(testing_support::host_exists(lock));
        }
        // In these two rows the program must stop before its first AT: the port belongs to someone
        // else, or a caller would see the command as stray text.
        if (row.far == Far::locked || row.far == Far::carrier_up) {
            EXPECT_EQ(far.bytes_from_program(), 0u) << far.log();
        }
        EXPECT_THAT(far.log(), ::testing::Not(::testing::HasSubstr("dial")));
        // Held open until the checks are done, so the program's own close was not the last one,
        // which with HUPCL set would hang up.
        close(bbs);
    }
}

// The deployment page's ser2net recipe (contrib/ser2net.yaml) in front of a pty whose far side
// plays an idle modem: the line test through Debian's ser2net, its signature told.
TEST(TestLine, ThroughSer2net) {
    if (!e2e::Ser2netProcess::installed())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net); check skipped";
    TempDir dir;
    sim::CallScript script;
    script.idle();
    e2e::PtyModem far(script, dir / "modem-lines");
    // Clears HUPCL, so that a last close of the tty does not drop DTR.
    ASSERT_EQ(std::system(("stty -F " + far.tty() + " -hupcl").c_str()), 0);
    // The shim goes to ser2net here, as it is the process that opens the tty and asks for its
    // modem lines; the program under test sees only a TCP port.
    const e2e::Ser2netProcess server(dir.path(), far.tty(), far.door_environment(MODEM_LINES_SHIM));
    const int port = server.port();
    const std::string wiring = "rfc2217:127.0.0.1:" + std::to_string(port);
    LineRun r;
    // Only a failed connection is tried again, each time after 100 ms in which the modem is still
    // played. Any other report ends the loop and is judged below, as is the last one when all 50
    // tries fail.
    for (int i = 0; i < 50; ++i) {  // until ser2net takes connections
        r = test_line(dir, {"QUORIX_COM1=" + wiring}, {"1"}, &far);
        if (r.out.find("cannot connect") == std::string::npos) break;
        far.serve_until([] { return false; }, 100);
    }
    const std::string where = "COM1 (" + wiring + ")";
    // Findings are broken at 80 columns, at places that shift with the length of the port number;
    // joined again, they can be searched for as whole sentences.
    const std::string report = testing_support::unwrapped(r.out);
    EXPECT_EQ(r.exit_code, 0) << r.out << server.output() << far.log();
    EXPECT_THAT(report, ::testing::HasSubstr("ok   " + where + ": connected to 127.0.0.1:" +
                                             std::to_string(port) + "\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("ok   COM1: the server speaks RFC 2217 (it agreed "
                                             "to COM-PORT-OPTION); its signature: \"ser2net\"\n"));
    EXPECT_THAT(report,
                ::testing::HasSubstr("ok   COM1: the modem answers AT with OK at 38400 bps"));
    EXPECT_THAT(report, ::testing::HasSubstr("ok   COM1: ATI: \"MODEMSIM HAYES MODEL 1\""));
    EXPECT_THAT(far.log(), ::testing::Not(::testing::HasSubstr("dial")));
}

}  // namespace
