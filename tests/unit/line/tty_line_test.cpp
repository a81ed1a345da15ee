// The tty line against a pseudo-terminal: data both ways, the rate from the divisor, the
// port's settings, and the modem lines a port without any reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

// The machine on the real clock, COM1 wired to a pseudo-terminal.
class TtyLineRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        // The port's lock file goes to a directory of the test's own, not the machine's.
        setenv("QUORIX_LOCK_DIR", locks_.path().c_str(), 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        pc::Settings s;
        s.com[0] = "tty:" + slave_;
        pc::boot(s);
        ASSERT_NE(pc::inp(kCom1 + 3), 0xFF) << "a UART on COM1";
    }
    void TearDown() override {
        pc::machine_shutdown();
        if (master_ >= 0) close(master_);
        unsetenv("QUORIX_LOCK_DIR");
    }
    // Reads from the master side until `count` bytes came or a second passed.
    std::string from_port(std::size_t count) {
        std::string got;
        for (int i = 0; i < 1000 && got.size() < count; ++i) {
            pc::delay_ms(1);
            char buf[64];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // One byte from the master side as soon as one has come, without giving the machine
    // time; "" when none came within a second.
    std::string byte_from_port() {
        pollfd p{master_, POLLIN, 0};
        char c = 0;
        if (poll(&p, 1, 1000) != 1 || read(master_, &c, 1) != 1) return "";
        return std::string(1, c);
    }
    termios port_settings() {
        termios t{};
        EXPECT_EQ(tcgetattr(master_, &t), 0);  // the master reports the slave's settings
        return t;
    }
    void set_divisor(std::uint16_t divisor) {
        pc::outp(kCom1 + 3, 0x83);
        pc::outp(kCom1, divisor & 0xFF);
        pc::outp(kCom1 + 1, divisor >> 8);
        pc::outp(kCom1 + 3, 0x03);
    }
    testing_support::TempDir locks_;
    int master_ = -1;
    std::string slave_;
};

TEST_F(TtyLineRealTime, BytesPassBothWaysUnchanged) {
    const std::string down("AT\r\n\x00\xFF\x7F\x1B[0m", 11);
    for (char c : down) {
        while ((pc::inp(kCom1 + 5) & 0x20) == 0) pc::delay_ms(1);
        pc::outp(kCom1, static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(from_port(down.size()), down);
    const std::string together(
        "ab\xFF\x00"
        "c",
        5);  // as the UART hands them over together
    pc::com_line(1)->write_bytes(together);
    EXPECT_EQ(from_port(together.size()), together);

    const std::string up("OK\r\n\x00\xFF\x03\x11\x13", 9);
    ASSERT_EQ(write(master_, up.data(), up.size()), static_cast<ssize_t>(up.size()));
    std::string got;
    for (int i = 0; i < 1000 && got.size() < up.size(); ++i) {
        if (pc::inp(kCom1 + 5) & 0x01)
            got.push_back(static_cast<char>(pc::inp(kCom1)));
        else
            pc::delay_ms(1);
    }
    EXPECT_EQ(got, up) << "raw: no echo, no flow control characters, no CR mapping";
}

// A real port shifts each byte out at its rate itself: the UART hands it the byte as its
// own shift starts (one character time on the way, not two), and keeps its registers'
// timing for the program, a second byte waiting in THR for the first one's shift to end.
TEST_F(TtyLineRealTime, APortGetsEachByteAsTheShiftStarts) {
    set_divisor(1047);  // 110 bit/s: 91 ms a character, room for a slow machine
    const pc::Micros start = pc::now_us();
    pc::outp(kCom1, 'a');
    pc::outp(kCom1, 'b');
    EXPECT_EQ(pc::inp(kCom1 + 5) & 0x60, 0x00) << "THR and the shift register both full";
    // The machine does not run while the test waits here: the byte is the port's already.
    EXPECT_EQ(byte_from_port(), "a") << "the first byte is out already";
    while ((pc::inp(kCom1 + 5) & 0x20) == 0) pc::delay_ms(1);
    const pc::Micros b_started = pc::now_us();
    EXPECT_GE(b_started - start, 90000) << "b waits for a's shift";
    EXPECT_EQ(byte_from_port(), "b");
    EXPECT_EQ(pc::inp(kCom1 + 5) & 0x60, 0x20) << "b still shifting";
    pc::delay_ms(100);
    EXPECT_EQ(pc::inp(kCom1 + 5) & 0x60, 0x60) << "its shift over, with no service for it";
    char buf[8];
    EXPECT_EQ(read(master_, buf, sizeof buf), -1) << "nothing sent twice";
}

// Printing a character a millisecond, the millisecond a wait before output: machine time
// runs ahead of real time by at most the bound and never goes back, and the port gets every
// byte in order, the last ones when the program looks at input.
TEST_F(TtyLineRealTime, PrintingRunsAheadOfRealTimeWithinTheBound) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
    pc::Micros last = pc::now_us();
    for (const char c : text) {
        pc::delay_before_output_ms(1);
        // A machine that fell behind real time catches up on its schedule: THR may still be
        // full then, as for a driver, which waits for it too.
        while ((pc::inp(kCom1 + 5) & 0x20) == 0) pc::delay_before_output_ms(1);
        const pc::Micros now = pc::now_us();
        EXPECT_GE(now, last);
        EXPECT_LE(now - pc::clock::real_time_us(), pc::scheduler::kMaxLeadUs);
        last = now;
        pc::outp(kCom1, static_cast<std::uint8_t>(c));
    }
    pc::before_input();
    EXPECT_FALSE(pc::scheduler::running_ahead());
    EXPECT_EQ(from_port(text.size()), text);
}

TEST_F(TtyLineRealTime, PortIsRawExclusiveAndKeepsTheCallAtClose) {
    const termios t = port_settings();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // As root a second open is allowed even so; the flag is what stops other users.
    const int again = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(again, 0);
    int exclusive = 0;
    EXPECT_EQ(ioctl(again, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    close(again);
}

TEST_F(TtyLineRealTime, RateFollowsTheDivisor) {
    const struct {
        std::uint16_t divisor;
        speed_t speed;
    } cases[] = {{48, B2400}, {12, B9600}, {1, B115200}, {96, B1200},
                 {3, B38400}, {8, B19200}, {6, B19200},  {2, B57600}};
    for (const auto& c : cases) {
        set_divisor(c.divisor);
        const termios t = port_settings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << "divisor " << c.divisor;
    }
}

TEST_F(TtyLineRealTime, PseudoTerminalHoldsDcdAndDsrUpUntilItsFarEndCloses) {
    EXPECT_EQ(pc::inp(kCom1 + 6), 0xB0);
    pc::outp(kCom1 + 4, 0x08);  // DTR and RTS down: a pty has nothing to drop
    pc::delay_ms(50);
    EXPECT_EQ(pc::inp(kCom1 + 6), 0xB0);
    close(master_);
    master_ = -1;
    pc::delay_ms(50);
    EXPECT_EQ(pc::inp(kCom1 + 6), 0x0B) << "DCD, DSR and CTS dropped, with their deltas";
}

// A far end that sends faster than the port's rate: the device is read on, what waits for
// the UART is held to a second of the rate (240 bytes at 2400 bit/s), the rest is dropped
// and counted, and the UART gets the oldest bytes.
TEST_F(TtyLineRealTime, BytesFasterThanTheRateAreDroppedAsAnOverrun) {
    set_divisor(48);
    constexpr std::size_t kTotal = 2u << 20;
    // The far end floods until it has sent everything or the reading below has given up.
    std::jthread far_end([this](std::stop_token reader_done) {
        const std::string flood(kTotal, 'x');
        std::size_t sent = 0;
        while (sent < kTotal && !reader_done.stop_requested()) {
            const ssize_t n = write(master_, flood.data() + sent, kTotal - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else {
                pollfd room{master_, POLLOUT, 0};
                poll(&room, 1, 10);
            }
        }
    });
    std::string got;
    for (int i = 0; i < 20'000 && pc::com_overruns(1) + got.size() + 241 < kTotal; ++i) {
        while (pc::inp(kCom1 + 5) & 0x01) got.push_back(static_cast<char>(pc::inp(kCom1)));
        pc::delay_ms(1);
    }
    far_end.request_stop();
    far_end.join();
    EXPECT_EQ(got, std::string(got.size(), 'x'));
    // Every byte the UART did not take is either waiting (at most 240, and one in RBR) or lost.
    EXPECT_LE(pc::com_overruns(1), kTotal - got.size());
    EXPECT_GE(pc::com_overruns(1), kTotal - got.size() - 241);
}

TEST(TtyLineOpen, AnUnusableDeviceMeansNoUart) {
    testing_support::TempDir locks;
    setenv("QUORIX_LOCK_DIR", locks.path().c_str(), 1);
    const struct {
        const char* device;
        const char* reason;
    } cases[] = {{"/nonexistent/ttyS9", "No such file or directory"},
                 {"/dev/null", "not a serial port"}};
    for (const auto& c : cases) {
        pc::Settings s;
        s.com[2] = std::string("tty:") + c.device;
        testing::internal::CaptureStderr();
        pc::boot(s);
        const std::string err = testing_support::unwrapped(testing::internal::GetCapturedStderr());
        EXPECT_EQ(pc::inp(0x3E8 + 3), 0xFF) << c.device;
        EXPECT_NE(err.find("COM3"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    pc::machine_shutdown();
    unsetenv("QUORIX_LOCK_DIR");
}

}  // namespace
