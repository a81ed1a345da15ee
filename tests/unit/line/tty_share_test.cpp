// The tty line on a port it shares with the BBS: at power-down the settings found at open
// come back, an exclusive flag is as it was, and the close cannot hang up; the frame of
// the line control register reaches the port while the door runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pc/devices/devices.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

// A pseudo-terminal whose door side the test opens first with the BBS's settings.
class SharedTty : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUORIX_LOCK_DIR", lock_dir_.path().c_str(), 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        bbs_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(bbs_, 0);
    }
    void TearDown() override {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        if (bbs_ >= 0) close(bbs_);
        if (master_ >= 0) close(master_);
        unsetenv("QUORIX_LOCK_DIR");
    }

    // The BBS's settings: 9600 bit/s, two stop bits, line editing with echo, flow
    // control, hang-up at the last close.
    termios bbs_settings(speed_t speed = B9600) {
        termios t{};
        EXPECT_EQ(tcgetattr(bbs_, &t), 0);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        t.c_cflag |= CSTOPB | HUPCL | CRTSCTS;
        t.c_cflag &= ~CLOCAL;
        t.c_iflag |= IXON | ICRNL;
        t.c_lflag |= ICANON | ECHO;
        t.c_cc[VMIN] = 1;
        EXPECT_EQ(tcsetattr(bbs_, TCSANOW, &t), 0);
        EXPECT_EQ(tcgetattr(bbs_, &t), 0);
        return t;
    }
    // Another process keeps the tty open until the test ends, as a BBS does.
    void another_process_holds_the_tty() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        holder_ = fork();
        if (holder_ == 0) {
            const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            [[maybe_unused]] ssize_t n = write(ready[1], fd >= 0 ? "y" : "n", 1);
            pause();
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        close(ready[0]);
        close(ready[1]);
    }
    void door_runs() {
        pc::Settings s;
        s.com[0] = "tty:" + slave_;
        pc::boot(s);
        ASSERT_NE(pc::inp(kCom1 + 3), 0xFF) << "a UART on COM1";
    }
    termios now() {
        termios t{};
        EXPECT_EQ(tcgetattr(bbs_, &t), 0);
        return t;
    }
    int exclusive() {
        int on = -1;
        EXPECT_EQ(ioctl(bbs_, TIOCGEXCL, &on), 0);
        return on;
    }

    testing_support::TempDir lock_dir_;
    int master_ = -1;
    int bbs_ = -1;  // the BBS's descriptor of the door side (in this process)
    pid_t holder_ = -1;
    std::string slave_;
};

void expect_same(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

TEST_F(SharedTty, TheSettingsFoundComeBackWithHupclOnlyWhileAnotherProcessHoldsTheTty) {
    // The door's close is the tty's last when no other process has it open (the BBS's
    // descriptor here is in the door's own process): with HUPCL it would hang up.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "another process holds the tty" : "the door's close is the last");
        if (held) another_process_holds_the_tty();
        const termios found = bbs_settings();
        door_runs();
        const termios during = now();
        EXPECT_EQ(during.c_cflag & (HUPCL | CRTSCTS | CSTOPB), 0u);
        EXPECT_NE(during.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B38400)) << "divisor 3";
        pc::machine_shutdown();
        termios expected = found;
        if (!held) expected.c_cflag &= ~HUPCL;
        expect_same(now(), expected);
    }
}

TEST_F(SharedTty, ARateOfZeroFoundDoesNotComeBackToDropDtr) {
    termios found = bbs_settings(B0);
    door_runs();
    pc::machine_shutdown();
    const termios after = now();
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B38400)) << "the door's rate stays";
    found.c_cflag &= ~HUPCL;
    cfsetospeed(&found, B38400);
    cfsetispeed(&found, B38400);
    expect_same(after, found);
}

TEST_F(SharedTty, AnExclusiveFlagTakenIsReleasedAndTheBbssStays) {
    for (const bool bbs_had_it : {false, true}) {
        SCOPED_TRACE(bbs_had_it ? "the BBS set the flag" : "no flag at open");
        if (bbs_had_it && geteuid() != 0) {
            std::printf("skipped: only root opens a tty through its exclusive flag\n");
            continue;
        }
        ASSERT_EQ(ioctl(bbs_, bbs_had_it ? TIOCEXCL : TIOCNXCL), 0);
        door_runs();
        EXPECT_EQ(exclusive(), 1) << "exclusive while the door runs";
        pc::machine_shutdown();
        EXPECT_EQ(exclusive(), bbs_had_it ? 1 : 0);
    }
}

TEST_F(SharedTty, AForkedChildThatEndsLeavesTheTtyToTheDoor) {
    bbs_settings();
    door_runs();
    const termios door_settings = now();
    const pid_t child = fork();
    if (child == 0) {
        pc::machine_shutdown();  // as a child that exits through the exit road would
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    expect_same(now(), door_settings);
    EXPECT_EQ(exclusive(), 1);
}

TEST_F(SharedTty, TheStopBitsOfTheLineControlRegisterReachThePort) {
    // A pseudo-terminal keeps 8 data bits without parity whatever it is told; the stop
    // bits it keeps.
    door_runs();
    for (const std::uint8_t lcr : {0x07, 0x03, 0x1F, 0x0B}) {
        pc::outp(kCom1 + 3, lcr);
        EXPECT_EQ((now().c_cflag & CSTOPB) != 0, (lcr & 0x04) != 0) << "LCR " << int(lcr);
    }
}

}  // namespace
