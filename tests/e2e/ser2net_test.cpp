// The telnet codec and the rfc2217 line against Debian's ser2net in front of a
// pseudo-terminal, configured with contrib/ser2net.yaml (on a free port): the negotiation settles
// without a loop, bytes (FFh among them) pass both ways, and the rate reaches the port. (A
// pseudo-terminal keeps 8 data bits without parity whatever it is told, so the frame commands are
// checked against the in-test server of the line tests.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "pc/devices/devices.h"
#include "pc/hw/hw.h"
#include "pc/line/telnet_codec.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "tests/e2e/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/line/telnet_events.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
const char* const kSer2net = "/usr/sbin/ser2net";

// ser2net serving a fresh pseudo-terminal with RFC 2217 on a free port, for one test.
class Ser2net : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kSer2net, X_OK) != 0)
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net); check skipped";
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        port = testing_support::free_loopback_port();
        testing_support::write_file(dir / "ser2net.yaml",
                                    testing_support::ser2net_config(port, slave));
        ser2net =
            e2e::start({kSer2net, "-n", "-d", "-c", dir / "ser2net.yaml"}, dir / "ser2net.out");
    }
    void TearDown() override {
        if (ser2net > 0) e2e::stop(ser2net);
        if (master >= 0) close(master);
    }
    testing_support::TempDir dir;
    int master = -1;
    int port = 0;
    pid_t ser2net = -1;
};

// A bare socket to ser2net once it listens, or -1.
int connect_when_listening(int port) {
    for (int i = 0; i < 100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        usleep(50'000);
    }
    return -1;
}

TEST_F(Ser2net, TheCodecNegotiatesWithSer2netWithoutALoop) {
    using pc::line::TelnetCodec;
    const int fd = connect_when_listening(port);
    ASSERT_GE(fd, 0) << testing_support::read_file(dir / "ser2net.out");
    TelnetCodec codec;
    codec.request(TelnetCodec::Side::local, 44);
    for (std::uint8_t option : {0, 3}) {
        codec.request(TelnetCodec::Side::local, option);
        codec.request(TelnetCodec::Side::remote, option);
    }
    std::string sent;
    telnet_events::EventList found;
    bool mask_sent = false;
    int notices = 0;
    // Talks until ser2net has been quiet for 300 ms (or 3 s have passed).
    for (int quiet_ms = 0, total_ms = 0; quiet_ms < 300 && total_ms < 3000;) {
        if (!codec.output().empty()) {
            ASSERT_EQ(send(fd, codec.output().data(), codec.output().size(), 0),
                      static_cast<ssize_t>(codec.output().size()));
            sent += codec.output();
            codec.clear_output();
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            quiet_ms += 50;
            total_ms += 50;
            continue;
        }
        char buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "ser2net closed the connection";
        found.events.clear();
        codec.decode(std::string_view(buf, static_cast<std::size_t>(n)), found);
        for (const auto& e : found.events)
            if (e.kind == telnet_events::Event::Kind::com_port && e.code == 107) ++notices;
        if (codec.enabled(TelnetCodec::Side::local, 44) && !mask_sent) {
            codec.send_com_port(11, "\xFF");
            mask_sent = true;
        }
        quiet_ms = 0;
    }
    close(fd);
    EXPECT_TRUE(codec.enabled(TelnetCodec::Side::local, 44)) << "ser2net agreed to COM-PORT";
    for (std::uint8_t option : {0, 3}) {
        EXPECT_TRUE(codec.enabled(TelnetCodec::Side::local, option)) << int(option);
        EXPECT_TRUE(codec.enabled(TelnetCodec::Side::remote, option)) << int(option);
    }
    EXPECT_GE(notices, 2) << "the modem state, after WILL 44 and after the mask";
    // Each of our words once: the requests, and the refusal of what we did not ask for.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1)) ++n;
        return n;
    };
    for (int verb : {251, 253})
        for (int option : {0, 3})
            EXPECT_EQ(count(std::string{char(255), char(verb), char(option)}), 1u)
                << verb << " " << option;
    EXPECT_EQ(count(std::string{char(255), char(251), char(44)}), 1u);
    EXPECT_LE(sent.size(), 40u) << "nothing more than the negotiation and the mask";
}

TEST_F(Ser2net, RfcLineWorksThroughSer2netToAPseudoTerminal) {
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

    // To the serial driver, a port that never showed DSR and CTS is no modem that has gone:
    // the dialer waits on it as on any silent modem.
    serial::InstallResult installed{};
    serial::com_install(1, installed);
    ASSERT_EQ(installed, serial::InstallResult::installed);
    pc::delay_ms(100);
    EXPECT_FALSE(serial::com_modem_gone());
    serial::com_remove();

    pc::machine_shutdown();
}

}  // namespace
