// The rehearsals leave the line alone. With COM2 wired to a network serial port, a server
// that counts the connections made to it counts none from --check or --dry-run (and one
// from the door itself, which shows that it counts). With COM1 wired to a tty whose UUCP
// lock another process holds, the tty is never opened (its device sees no open, its
// settings stay), the lock stays byte for byte, and --check tells the lock as it stands.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/door_launch.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A listener on loopback that does nothing but count the connections made to it.
class CountingServer {
public:
    CountingServer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~CountingServer() { close(fd_); }
    int port() const { return port_; }
    // The connections made since the last look; each is taken and closed.
    int connections() {
        int n = 0;
        for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n) close(c);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The sample BBS in a directory of its own.
struct SampleTree {
    SampleTree() { testing_support::write_tree(testing_support::sample_bbs(dir / "c")); }
    std::string door() const { return dir / "c/DOOR"; }
    testing_support::TempDir dir;
};

using Settings = std::vector<std::pair<std::string, std::string>>;

// quorix10 with the arguments in the tree's door directory, with its drive C: and the
// settings.
testing_support::ChildResult quorix10(const SampleTree& tree, const Settings& settings,
                                      const std::vector<std::string>& args) {
    return testing_support::run_in_child([&] {
        if (chdir(tree.door().c_str()) != 0) _exit(120);
        setenv("QUORIX_DRIVE_C", (tree.dir / "c").c_str(), 1);
        for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> argv = {QUORIX10_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::exec_program(argv);
    });
}

const std::vector<std::vector<std::string>> kRehearsals = {{"--check"},
                                                           {"--dry-run", "555-123-4567", "123"}};

TEST(RehearsalLine, TheNetworkSerialPortIsNeverContacted) {
    SampleTree tree;
    CountingServer server;
    ASSERT_NE(server.port(), 0);
    const std::string wiring = "rfc2217:127.0.0.1:" + std::to_string(server.port());
    for (const auto& args : kRehearsals) {
        const auto r = quorix10(tree, {{"QUORIX_COM2", wiring}}, args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << "\n" << r.out << r.err;
        EXPECT_EQ(server.connections(), 0) << args[0] << " connected to the server";
    }
    const auto r = quorix10(tree, {{"QUORIX_COM2", wiring}}, {"--check"});
    EXPECT_THAT(
        testing_support::unwrapped(r.out),
        HasSubstr("note COM2 (" + wiring + "): host 127.0.0.1, port " +
                  std::to_string(server.port()) + "; the server is not contacted by the check"));
    EXPECT_EQ(server.connections(), 0);

    // The door itself connects when it starts: the server counts that.
    e2e::DoorLaunch launch;
    launch.drive_c = tree.dir / "c";
    launch.door_dir = tree.door();
    launch.com2 = wiring;
    const pid_t door = e2e::launch_door(launch);
    int seen = 0;
    for (int waited = 0; waited < 5000 && seen == 0; waited += 10) {
        seen = server.connections();
        usleep(10'000);
    }
    kill(door, SIGTERM);
    e2e::wait_door(door, 10'000);
    EXPECT_EQ(seen, 1) << "the door's own start";
}

// Every event of the device's inode that an open, a change of its settings or a write
// would make.
constexpr std::uint32_t kTouches = IN_OPEN | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE;

int events(int watch_fd) {
    char buf[4096];
    int n = 0;
    for (ssize_t got; (got = read(watch_fd, buf, sizeof buf)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            ++n;
        }
    return n;
}

TEST(RehearsalLine, ATtyUnderALiveLockIsNeverOpened) {
    SampleTree tree;
    testing_support::Pty pty(O_NONBLOCK);
    ASSERT_FALSE(pty.device().empty());
    const std::string device = pty.device();
    const std::string lock_dir = tree.dir / "lock";
    testing_support::make_dirs(lock_dir);
    const std::string lock =
        lock_dir + "/LCK.." + std::filesystem::canonical(device).filename().string();
    // A process that is not the rehearsal's ancestor, like a BBS's on its line.
    const pid_t holder = fork();
    if (holder == 0) {
        pause();
        _exit(0);
    }
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    char text[16];
    const auto lock_text = [&](pid_t pid) {
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        return std::string(text);
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string finding;
    } locks[] = {
        {"a live stranger's lock", lock_text(holder),
         "note COM1 (tty:" + device + "): locked by process " + std::to_string(holder) + " (" +
             "e2e_front_doors) (" + lock +
             "): a program it starts shares the port, as the BBS's door does while the BBS "
             "holds the lock; started by any other, the port is in use"},
        {"the lock of the program that starts the rehearsal", lock_text(getpid()),
         "(" + lock +
             "), which started this check: a program started the same way shares the "
             "port"},
        {"a stale lock", lock_text(gone),
         "note COM1 (tty:" + device + "): a stale lock " + lock + " (process " +
             std::to_string(gone) + " is gone), removed at the start"},
        {"a lock that names no process", "garbage\n",
         "fail COM1 (tty:" + device + "): its lock " + lock +
             " names no process: the port is refused: COM1 gets no UART"},
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, device.c_str(), kTouches), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.master(), &before), 0);  // the far end's view of the tty's settings
    const Settings settings = {{"QUORIX_COM1", "tty:" + device}, {"QUORIX_LOCK_DIR", lock_dir}};
    for (const auto& l : locks) {
        testing_support::write_file(lock, l.bytes);
        struct stat lock_before {};
        stat(lock.c_str(), &lock_before);
        for (const auto& args : kRehearsals) {
            const auto r = quorix10(tree, settings, args);
            EXPECT_THAT(r.exit_code, ::testing::AnyOf(0, 1)) << l.what << " " << args[0];
            if (args[0] == "--check") {
                const std::string report = testing_support::unwrapped(r.out);
                EXPECT_THAT(report, HasSubstr(l.finding)) << l.what << "\n" << r.out;
                EXPECT_THAT(report, HasSubstr("ok   COM1 (tty:" + device + "): " + device +
                                              ": a character device the running user may read "
                                              "and write (not opened by the check)"));
            }
            EXPECT_EQ(events(watch), 0) << l.what << ": " << args[0] << " touched the tty";
            EXPECT_EQ(testing_support::read_file(lock), l.bytes) << l.what << ": " << args[0];
            struct stat lock_after {};
            stat(lock.c_str(), &lock_after);
            EXPECT_EQ(lock_after.st_mtim.tv_nsec, lock_before.st_mtim.tv_nsec) << l.what;
            EXPECT_EQ(lock_after.st_ino, lock_before.st_ino) << l.what << ": the lock made anew";
        }
    }
    termios after{};
    ASSERT_EQ(tcgetattr(pty.master(), &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the tty's settings changed";
    EXPECT_EQ(kill(holder, 0), 0) << "the lock's holder is alive throughout";
    // The watch sees an open: the one made here.
    close(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    EXPECT_GT(events(watch), 0);
    close(watch);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

}  // namespace
