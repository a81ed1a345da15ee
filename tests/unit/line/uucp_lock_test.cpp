// UUCP lock files on the tty line: a run of the machine in a forked child (the door), with
// a pseudo-terminal on COM1 and the lock directory in a fresh folder; the test process is
// the door's parent, as the BBS is.
#include "pc/line/uucp_lock.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace {

using pc::line::lock_file_pid;
using ::testing::HasSubstr;
using testing_support::host_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

std::string lock_text(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

using testing_support::Pty;  // the far end of the port, which nothing here reads

// A process that lives until the test ends it.
class Stranger {
public:
    Stranger() {
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~Stranger() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// A PID whose process has ended.
pid_t gone_pid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// What the door saw: whether COM1 has a UART, and whose PID the lock names while it runs
// ("mine", "none", or the PID).
struct DoorView {
    std::string out;
    std::string err;
};

DoorView run_door(const std::string& device, const std::string& lock_dir) {
    static std::string lock_path;
    lock_path = pc::line::uucp_lock_path(device, lock_dir);
    const auto child = testing_support::run_in_child([&] {
        setenv("QUORIX_LOCK_DIR", lock_dir.c_str(), 1);
        pc::Settings s;
        s.com[0] = "tty:" + device;
        pc::boot(s);
        pc::run_program([] {
            const bool uart = pc::inp(0x3F8 + 3) != 0xFF;
            const pid_t pid = host_exists(lock_path) ? lock_file_pid(read_file(lock_path)) : -1;
            const std::string holder = pid == getpid() ? "mine"
                                       : pid < 0       ? "none"
                                                       : std::to_string(pid);
            std::printf("uart %s, lock %s\n", uart ? "yes" : "no", holder.c_str());
        });
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    return {child.out, child.err};
}

TEST(UucpLock, TheDoorHonoursWhatTheLockDirectoryHolds) {
    Pty pty;
    ASSERT_FALSE(pty.device().empty());
    Stranger stranger;
    const pid_t parent = getpid();
    const std::int32_t parent_binary = parent;
    const std::string mine = "uart yes, lock mine";
    const std::string parents = "uart yes, lock " + std::to_string(parent);
    const struct {
        const char* name;
        std::string lock;  // the lock file before the run; "" = none
        std::string seen;  // what the door sees while it runs; "" = refused
        std::string why;   // the reason the sysop reads, LOCK standing for the lock's path
    } cases[] = {
        {"no lock: the door holds one for its run", "", mine, ""},
        {"a live stranger's lock refuses the port", lock_text(stranger.pid()), "",
         "is in use by process " + std::to_string(stranger.pid()) + " (LOCK)"},
        {"a stale lock is taken over", lock_text(gone_pid()), mine, ""},
        {"the parent's lock lets the door in", lock_text(parent), parents, ""},
        {"a grandparent's lock lets the door in", lock_text(getppid()),
         "uart yes, lock " + std::to_string(getppid()), ""},
        {"the old binary form", std::string(reinterpret_cast<const char*>(&parent_binary), 4),
         parents, ""},
        {"a lock that names no process refuses the port", "locked\n", "",
         "is locked by LOCK, which names no process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string lock = pc::line::uucp_lock_path(pty.device(), dir.path());
        if (!c.lock.empty()) write_file(lock, c.lock);
        const DoorView v = run_door(pty.device(), dir.path());
        if (!c.seen.empty()) {
            EXPECT_EQ(v.out, c.seen + "\n");
            EXPECT_EQ(v.err, "");
        } else {
            std::string why = c.why;
            why.replace(why.find("LOCK"), 4, lock);
            EXPECT_EQ(v.out, "uart no, lock " + std::to_string(lock_file_pid(c.lock)) + "\n");
            EXPECT_EQ(testing_support::unwrapped(v.err), "quorix10: COM1 (tty:" + pty.device() +
                                                             "): " + pty.device() + " " + why +
                                                             "; no UART at that port\n");
        }
        if (c.lock.empty() || c.seen == mine)
            EXPECT_FALSE(host_exists(lock)) << "the door's lock is removed at its end";
        else
            EXPECT_EQ(read_file(lock), c.lock) << "someone else's lock is left alone";
    }
}

TEST(UucpLock, AnUnwritableLockDirectoryLetsTheDoorInWithAWord) {
    Pty pty;
    TempDir dir;
    const DoorView v = run_door(pty.device(), dir / "no-such-folder");
    EXPECT_EQ(v.out, "uart yes, lock none\n");
    EXPECT_THAT(testing_support::unwrapped(v.err), HasSubstr("used without a lock: no lock file " +
                                                             dir.path() + "/no-such-folder/LCK.."));
}

TEST(UucpLock, TheLockIsNamedAfterTheDeviceItselfAsOtherProgramsName) {
    TempDir dir;
    Pty pty;
    const std::string name = pty.device().substr(pty.device().rfind('/') + 1);
    ASSERT_EQ(symlink(pty.device().c_str(), (dir / "modem").c_str()), 0);
    EXPECT_EQ(pc::line::uucp_lock_path("/dev/ttyS0", "/var/lock"), "/var/lock/LCK..ttyS0");
    EXPECT_EQ(pc::line::uucp_lock_path(pty.device(), "/run/lock"), "/run/lock/LCK.." + name);
    EXPECT_EQ(pc::line::uucp_lock_path(dir / "modem", "/run/lock"), "/run/lock/LCK.." + name)
        << "a link to the device is followed to the device";
}

TEST(UucpLock, LockFilesInTheFormsOthersWrite) {
    const std::int32_t binary = 4321;
    const struct {
        std::string bytes;
        pid_t pid;
    } cases[] = {
        {"      1234\n", 1234},
        {"1234\n", 1234},
        {"1234", 1234},  // four digits are ASCII, not the binary form
        {std::string(reinterpret_cast<const char*>(&binary), 4), 4321},
        {"", 0},
        {"          ", 0},
        {"\n", 0},
        {"12a4\n", 0},
        {"99999999999\n", 0},
        {"-5\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lock_file_pid(c.bytes), c.pid) << '"' << c.bytes << '"';
}

}  // namespace
