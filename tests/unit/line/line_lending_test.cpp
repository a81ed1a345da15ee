// A line lent to a child program (DOS Exec) of every kind: the child's bytes reach the far
// end and the far end's reach the child, nothing the child left unread reaches the UART
// afterwards, and each line comes back as it was: the sim line's pump against a scripted
// caller, the rfc2217 line's against a small server that goes on telling its modem state
// and negotiating, and a tty (a pseudo-terminal pair) handed over whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "pc/dos/dos.h"
#include "pc/dos/exec.h"
#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "sim/sim_line.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/dos/host_program.h"
#include "tests/unit/line/telnet_server.h"

namespace {

using host_program::quoted;
using host_program::write_program;
using telnet_server::bytes;
using telnet_server::command;
using telnet_server::Server;
using testing_support::read_file;
using testing_support::TempDir;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;

// What the UART receives in the next ms milliseconds of machine time.
std::string uart_receives(std::uint16_t base, unsigned ms) {
    std::string got;
    for (unsigned i = 0; i < ms; ++i) {
        while (pc::inp(base + 5) & 0x01) got.push_back(static_cast<char>(pc::inp(base)));
        pc::delay_ms(1);
    }
    return got;
}

void set_divisor(std::uint16_t base, std::uint8_t divisor) {
    pc::outp(base + 3, 0x80);
    pc::outp(base, divisor);
    pc::outp(base + 1, 0);
    pc::outp(base + 3, 0x03);
}
void set_rate_2400(std::uint16_t base) { set_divisor(base, 48); }

class LineLending : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(old_cwd_); }

    void boot(const std::string& com, int port) {
        pc::Settings s;
        s.drives['C'] = dir_.path();
        s.virtual_clock = true;
        s.com[static_cast<std::size_t>(port - 1)] = com;
        pc::boot(s);
    }
    std::string file(const std::string& name) const { return dir_ / name; }

    TempDir dir_;
    std::filesystem::path old_cwd_;
};

TEST_F(LineLending, TheSimLineIsPumpedToTheScriptedCaller) {
    sim::CallScript caller;
    caller.expect("hello").send(bytes({0xFF, 0x11, 0x13}) + " back\rLATE").expect("done");
    sim::wire_sim_line(2, std::move(caller));
    boot("", 2);  // COM2 is the sim line wired above
    set_rate_2400(kCom2);
    // The child greets, reads what the caller types back, and stays until the caller has
    // typed four bytes more that it never reads.
    write_program(file("PEER.COM"), "printf 'hello\\377\\n'\nhead -c 9 > " + quoted(file("GOT")) +
                                        "\nsleep 0.3\nprintf 'done\\r\\n'\n");
    pc::dos::exec("C:\\PEER.COM", "", 2);
    ASSERT_EQ(pc::dos::dos_error(), 0);
    EXPECT_EQ(pc::dos::dos_exit_code(), 0);
    EXPECT_EQ(read_file(file("GOT")), bytes({0xFF, 0x11, 0x13}) + " back\r");
    sim::SimLine* line = sim::sim_line(2);
    EXPECT_EQ(line->sent(), "hello\xFF\ndone\r\n") << "the child's bytes went to the caller";
    EXPECT_TRUE(line->script_done());
    EXPECT_EQ(uart_receives(kCom2, 100), "") << "LATE was the child's to read";

    // The line is the UART's again.
    pc::outp(kCom2, 'Z');
    pc::delay_ms(10);
    EXPECT_EQ(line->sent(), "hello\xFF\ndone\r\nZ");
    line->send("after");
    EXPECT_EQ(uart_receives(kCom2, 50), "after");
}

// The server's greeting: COM-PORT-OPTION and the modem state (CD, DSR, CTS).
const std::string kGreeting = bytes({255, 253, 44}) + command(107, {0xB0});

TEST_F(LineLending, TheNetworkLineIsPumpedWithItsTelnetStreamKeptUp) {
    // While the child runs, the server sends data with a doubled FFh, drops CD, and offers
    // ECHO, which the line refuses as ever.
    Server server(kGreeting, "go",
                  bytes({'A', 255, 255, 'B'}) + command(107, {0x38}) + bytes({255, 251, 1}));
    boot(server.address(), 1);
    ASSERT_TRUE(pc::com_line(1)->modem_lines().dcd);
    write_program(file("PEER.COM"), "printf go\nhead -c 3 > " + quoted(file("GOT")) +
                                        "\nprintf 'x\\377y'\nsleep 0.2\n");
    pc::dos::exec("C:\\PEER.COM", "", 1);
    ASSERT_EQ(pc::dos::dos_error(), 0);
    EXPECT_EQ(read_file(file("GOT")), bytes({'A', 255, 'B'})) << "IAC IAC undone";
    EXPECT_FALSE(pc::com_line(1)->modem_lines().dcd) << "the notice was taken";
    std::string got;
    for (int i = 0; i < 200 && got.find("y") == std::string::npos; ++i) {
        pc::delay_ms(1);
        usleep(1000);
        got = server.received();
    }
    EXPECT_NE(got.find(bytes({'x', 255, 255, 'y'})), std::string::npos) << "FFh doubled";
    EXPECT_NE(got.find(bytes({255, 254, 1})), std::string::npos) << "ECHO refused";
    EXPECT_EQ(pc::inp(kCom1 + 6) & 0x88, 0x08) << "the UART sees CD gone, with its delta";
}

// A child that reads nothing while the server floods: the line is read on all the same, so
// the carrier's drop told behind the flood is seen during the loan; what the child's side
// could not hold was dropped as an overrun, and nothing of it reaches the UART afterwards.
TEST_F(LineLending, TheNetworkLineIsReadOnWhileTheChildReadsNothing) {
    constexpr std::size_t kFlood = 8u << 20;
    Server server(kGreeting, "go", std::string(kFlood, 'x') + command(107, {0x30}));
    boot(server.address(), 1);
    set_divisor(kCom1, 1);  // 115200 bit/s: the child's side fills up soon
    // A second is ample for the line to take the whole flood while the child sleeps.
    write_program(file("PEER.COM"), "printf go\nsleep 1\n");
    pc::dos::exec("C:\\PEER.COM", "", 1);
    ASSERT_EQ(pc::dos::dos_error(), 0);
    EXPECT_FALSE(pc::com_line(1)->modem_lines().dcd) << "the notice behind the flood was taken";
    EXPECT_GE(pc::com_overruns(1), kFlood - (2u << 20)) << "past the child's side: dropped";
    EXPECT_EQ(uart_receives(kCom1, 100), "") << "the flood was the child's";
}

// A pseudo-terminal pair: the door's end is the tty line's device, the test holds the
// other end, where the caller's modem would be.
using testing_support::Pty;

// The flags of the descriptor this process has open on the device.
int flags_of_open(const std::string& device) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == device)
            return fcntl(std::stoi(entry.path().filename().string()), F_GETFL);
    }
    return -1;
}

TEST_F(LineLending, TheTtyIsHandedOverWholeAndComesBackAsItWas) {
    Pty pty;
    boot("tty:" + pty.device(), 2);
    set_rate_2400(kCom2);
    ASSERT_NE(flags_of_open(pty.device()) & O_NONBLOCK, 0);
    termios before{};
    tcgetattr(pty.master(), &before);

    // The caller's side answers the child's greeting with four bytes it reads and four it
    // leaves; it gives up when the test has gone on without the greeting.
    std::jthread caller([&](std::stop_token test_went_on) {
        std::string seen;
        char buf[64];
        while (seen.find("ready") == std::string::npos) {
            if (test_went_on.stop_requested()) return;
            pollfd greeting{pty.master(), POLLIN, 0};
            if (poll(&greeting, 1, 10) != 1) continue;
            const ssize_t n = read(pty.master(), buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        // Late enough that the child is already waiting to read: its read must wait for
        // the bytes, not take "nothing yet" for the end of its input.
        usleep(50000);
        [[maybe_unused]] ssize_t w = write(pty.master(), "PINGLATE", 8);
    });
    // The child tells where its standard streams lead and whether its input blocks, then
    // turns the device back to cooked mode, as a careless program would leave it.
    write_program(file("PEER.COM"),
                  "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1)\n"
                  "flags=$(sed -n 's/^flags:[[:space:]]*//p' /proc/$$/fdinfo/0)\n"
                  "echo \"$streams\" > " +
                      quoted(file("STREAMS")) +
                      "\n"
                      "echo $(( 0$flags & 04000 )) > " +
                      quoted(file("NONBLOCK")) +
                      "\n"
                      "printf ready\nhead -c 4 > " +
                      quoted(file("GOT")) + "\nstty sane\nsleep 0.2\n");
    pc::dos::exec("C:\\PEER.COM", "", 2);
    caller.request_stop();
    caller.join();
    ASSERT_EQ(pc::dos::dos_error(), 0);
    EXPECT_EQ(pc::dos::dos_exit_code(), 0);
    EXPECT_EQ(read_file(file("STREAMS")), pty.device() + "\n" + pty.device() + "\n");
    EXPECT_EQ(read_file(file("NONBLOCK")), "0\n") << "the child's device blocks";
    EXPECT_EQ(read_file(file("GOT")), "PING");

    EXPECT_NE(flags_of_open(pty.device()) & O_NONBLOCK, 0) << "the door's does not again";
    termios after{};
    tcgetattr(pty.master(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "raw mode again";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]) << "the door's reads wait for nothing again";
    EXPECT_EQ(uart_receives(kCom2, 100), "") << "LATE was the child's to read";
    [[maybe_unused]] ssize_t w = write(pty.master(), "door", 4);
    std::string got;
    for (int i = 0; i < 500 && got.size() < 4; ++i) {
        got += uart_receives(kCom2, 1);
        usleep(1000);
    }
    EXPECT_EQ(got, "door");
}

}  // namespace
