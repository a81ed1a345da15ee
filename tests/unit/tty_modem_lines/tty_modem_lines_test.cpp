// The tty line's modem lines in real time, on a pseudo-terminal whose modem-line ioctls the
// test-only shim answers (this binary runs with it preloaded: tests/e2e/modem_lines_shim.cpp),
// the test itself playing the modem through the shim's shared file: a change wakes the
// machine through the line's watch, with no clock; a driver that cannot wait is read on a
// clock and said so; the watch's thread is gone while the line is lent to a program, after
// the port has gone, and after power-down.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/dos/dos.h"
#include "pc/dos/exec.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/e2e/modem_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/drive_c_rig.h"
#include "tests/unit/dos/host_program.h"

namespace {

constexpr std::uint16_t kMsr = 0x3F8 + 6;
constexpr int kOnLine = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR;

// The threads of this process.
int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// COM1 wired to a pseudo-terminal with modem lines, the modem on line (DCD, CTS and DSR up),
// drive C: the test's directory. The machine runs on the real clock.
class TtyModemLinesRealTime : public dos_rig::OnDriveC {
protected:
    void SetUp() override {
        setenv("QUORIX_LOCK_DIR", locks_.path().c_str(), 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        const int fd = open(state_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, sizeof(e2e::SharedModemLines)), 0);
        void* map =
            mmap(nullptr, sizeof(e2e::SharedModemLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(map, MAP_FAILED);
        lines_ = static_cast<e2e::SharedModemLines*>(map);
        e2e::set_modem_lines(*lines_, kOnLine);
        setenv(e2e::kShimTtyVariable, slave_.c_str(), 1);
        setenv(e2e::kShimStateVariable, state_path_.c_str(), 1);
        // A bare pty has no modem lines: DCD up here is the shim's answer.
        const int slave = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        int bits = 0;
        const int r = ioctl(slave, TIOCMGET, &bits);
        close(slave);
        ASSERT_TRUE(r == 0 && (bits & TIOCM_CAR) != 0)
            << "run with LD_PRELOAD naming the modem-lines shim (ctest does)";
    }
    void TearDown() override {
        pc::machine_shutdown();
        unsetenv(e2e::kShimTtyVariable);
        unsetenv(e2e::kShimStateVariable);
        unsetenv("QUORIX_LOCK_DIR");
        if (lines_ != nullptr) munmap(lines_, sizeof(e2e::SharedModemLines));
        if (master_ >= 0) close(master_);
        OnDriveC::TearDown();
    }

    void boot() {
        pc::Settings s = drive_c();
        s.com[0] = "tty:" + slave_;
        boot_in(s);
        ASSERT_NE(pc::inp(0x3F8 + 3), 0xFF) << "a UART on COM1";
        ASSERT_EQ(pc::inp(kMsr), 0xB0) << "DCD, DSR and CTS up";
    }

    // The modem status once it shows a change (a delta bit), the machine waiting meanwhile
    // as a door at a prompt does; 0 when none came within the real time given.
    std::uint8_t status_after_change(int seconds = 10) {
        const pc::Micros until = pc::clock::real_time_us() + pc::Micros{seconds} * 1'000'000;
        while (pc::clock::real_time_us() < until) {
            const std::uint8_t msr = pc::inp(kMsr);
            if ((msr & 0x0F) != 0) return msr;
            pc::idle_seconds(static_cast<unsigned>(seconds));
        }
        return 0;
    }

    unsigned line_changes() const {
        return static_cast<unsigned>(lines_->dcd_changes.load() + lines_->dsr_changes.load() +
                                     lines_->cts_changes.load() + lines_->ri_changes.load());
    }

    testing_support::TempDir locks_;
    std::string state_path_ = dir_ / "modem-lines";
    e2e::SharedModemLines* lines_ = nullptr;
    int master_ = -1;
    std::string slave_;
};

// Each change of DCD, DSR or CTS ends the machine's idle wait (which would otherwise last
// the ten seconds asked for) and shows in the modem status with its delta bit; the lines are
// read for the changes and at no other time.
TEST_F(TtyModemLinesRealTime, EachChangeWakesTheIdleMachineAndIsReadOnce) {
    boot();
    EXPECT_EQ(thread_count(), 2) << "the machine's and the watch's";
    EXPECT_EQ(pc::com_line_notice(1), "");
    const struct {
        const char* what;
        int lines;
        std::uint8_t status;
    } steps[] = {
        {"DCD drops", TIOCM_CTS | TIOCM_DSR, 0x38},   {"DCD back", kOnLine, 0xB8},
        {"DSR drops", TIOCM_CAR | TIOCM_CTS, 0x92},   {"CTS drops too", TIOCM_CAR, 0x81},
        {"DSR and CTS back together", kOnLine, 0xB3},
    };
    // The watch waits for a change (TIOCMIWAIT) once its thread has run.
    for (int i = 0; i < 10'000 && lines_->waits.load() == 0; ++i) usleep(1000);
    ASSERT_GT(lines_->waits.load(), 0u);
    const unsigned reads_before = lines_->reads.load();
    const unsigned changes_before = line_changes();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        e2e::set_modem_lines(*lines_, s.lines);
        EXPECT_EQ(status_after_change(), s.status);
    }
    EXPECT_LE(lines_->reads.load() - reads_before, line_changes() - changes_before)
        << "no read without a change";
}

// A driver that cannot wait for changes (TIOCMIWAIT fails) or returns from the wait without
// end: the watch's thread ends, the lines are read four times a second instead, and the
// line's notice says so.
TEST_F(TtyModemLinesRealTime, ADriverThatCannotWaitIsReadOnAClock) {
    const struct {
        const char* driver;
        int error;
        bool returns_at_once;
    } cases[] = {{"refuses the wait", EINVAL, false}, {"returns at once", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        e2e::set_modem_lines(*lines_, kOnLine);
        lines_->wait_error.store(c.error);
        lines_->wait_returns_at_once.store(c.returns_at_once);
        boot();
        const pc::Micros until = pc::clock::real_time_us() + 10'000'000;
        while (pc::com_line_notice(1).empty() && pc::clock::real_time_us() < until)
            pc::idle_seconds(1);
        EXPECT_EQ(pc::com_line_notice(1),
                  "COM1 does not report modem-line changes: they are read 4 times a second");
        EXPECT_EQ(thread_count(), 1) << "the watch's thread has ended";
        e2e::set_modem_lines(*lines_, TIOCM_CTS | TIOCM_DSR);
        EXPECT_EQ(status_after_change(), 0x38) << "read on the clock";
        pc::machine_shutdown();
    }
}

// DOS Exec lends the port to a program: the watch's thread is gone while the program runs (it
// is started from a machine of one thread), and back after it, with the lines the program
// left (here it drops DCD through the shim's file itself) read at once.
TEST_F(TtyModemLinesRealTime, TheWatchIsGoneWhileTheLineIsLent) {
    boot();
    const std::string threads = dir_ / "THREADS.TXT";
    // The modem's lines are the file's second int: CTS and DSR, DCD gone.
    static_assert(offsetof(e2e::SharedModemLines, modem) == 4);
    const int left = TIOCM_CTS | TIOCM_DSR;
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "\\%03o\\%03o\\%03o\\%03o", left & 0xFF, (left >> 8) & 0xFF,
                  0, 0);
    host_program::write_program(
        dir_ / "LOOK.COM", "ls /proc/$PPID/task | wc -l > " + host_program::quoted(threads) + "\n" +
                               "printf '" + bytes +
                               "' | dd of=" + host_program::quoted(state_path_) +
                               " bs=1 seek=4 conv=notrunc 2>/dev/null\n");
    pc::dos::exec("C:\\LOOK.COM", "", 1);
    ASSERT_EQ(pc::dos::dos_error(), 0);
    EXPECT_EQ(pc::dos::dos_exit_code(), 0);
    EXPECT_EQ(std::stoi(testing_support::read_file(threads)), 1);
    EXPECT_EQ(pc::inp(kMsr), 0x38) << "the DCD drop made while the port was lent";
    EXPECT_EQ(thread_count(), 2) << "the watch is back";
    e2e::set_modem_lines(*lines_, kOnLine);
    EXPECT_EQ(status_after_change(), 0xB8) << "and sees changes again";
}

// The port's far end goes away: the lines drop and the watch's thread ends; power-down ends it
// as well.
TEST_F(TtyModemLinesRealTime, TheWatchEndsWithThePortAndAtPowerDown) {
    boot();
    pc::machine_shutdown();
    EXPECT_EQ(thread_count(), 1) << "power-down";
    boot();
    EXPECT_EQ(thread_count(), 2);
    close(master_);
    master_ = -1;
    EXPECT_EQ(status_after_change(), 0x0B) << "DCD, DSR and CTS dropped, with their deltas";
    EXPECT_EQ(thread_count(), 1) << "the port has gone";
}

}  // namespace
