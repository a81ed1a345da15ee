// The rfc2217 line against Debian's ser2net in front of a pseudo-terminal: the
// negotiation settles, bytes (FFh among them) pass both ways, and the rate reaches the
// port. (A pseudo-terminal keeps 8 data bits without parity whatever it is told, so the
// frame commands are checked against the in-test server of the line tests.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "pc/hw/hw.h"
#include "pc/machine.h"
#include "tests/e2e/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
const char* const kSer2net = "/usr/sbin/ser2net";

TEST(Ser2net, RfcLineWorksThroughSer2netToAPseudoTerminal) {
    if (access(kSer2net, X_OK) != 0)
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net); check skipped";
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    testing_support::TempDir dir;
    const int port = testing_support::free_loopback_port();
    testing_support::write_file(dir / "ser2net.yaml",
                                "%YAML 1.1\n---\nconnection: &com\n"
                                "  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                    std::to_string(port) + "\n  connector: serialdev," + slave +
                                    ",9600n81,local\n  options:\n    kickolduser: true\n");
    const pid_t ser2net =
        e2e::start({kSer2net, "-n", "-d", "-c", dir / "ser2net.yaml"}, dir / "ser2net.out");

    // Boot until ser2net listens: before that the port has no UART.
    pc::Settings s;
    s.com[0] = "rfc2217:127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < 100; ++i) {
        testing::internal::CaptureStderr();
        pc::boot(s);
        testing::internal::GetCapturedStderr();
        if (pc::inp(kCom1 + 3) != 0xFF) break;
        usleep(50'000);
    }
    ASSERT_NE(pc::inp(kCom1 + 3), 0xFF) << testing_support::read_file(dir / "ser2net.out");
    // A pseudo-terminal has no modem lines; ser2net tells them all clear.
    EXPECT_EQ(pc::inp(kCom1 + 6) & 0xF0, 0x00);

    const std::string down("AT\xFF\r\x00", 5);
    for (char c : down) {
        while ((pc::inp(kCom1 + 5) & 0x20) == 0) pc::delay_ms(1);
        pc::outp(kCom1, static_cast<std::uint8_t>(c));
    }
    std::string at_port;
    for (int i = 0; i < 2000 && at_port.size() < down.size(); ++i) {
        pc::delay_ms(1);
        char buf[64];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) at_port.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(at_port, down);

    const std::string up("OK\xFF\xFF\r\n", 6);
    ASSERT_EQ(write(master, up.data(), up.size()), 6);
    std::string got;
    for (int i = 0; i < 2000 && got.size() < up.size(); ++i) {
        if (pc::inp(kCom1 + 5) & 0x01)
            got.push_back(static_cast<char>(pc::inp(kCom1)));
        else
            pc::delay_ms(1);
    }
    EXPECT_EQ(got, up);

    pc::outp(kCom1 + 3, 0x80);
    pc::outp(kCom1, 48);  // 2400 bit/s
    pc::outp(kCom1 + 1, 0);
    pc::outp(kCom1 + 3, 0x03);
    termios t{};
    for (int i = 0; i < 2000; ++i) {
        pc::delay_ms(1);
        tcgetattr(master, &t);
        if (cfgetospeed(&t) == B2400) break;
    }
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    EXPECT_EQ(pc::inp(kCom1 + 6) & 0xF0, 0x00) << "still connected: no lines were told up";

    pc::machine_shutdown();
    e2e::stop(ser2net);
    close(master);
}

}  // namespace
