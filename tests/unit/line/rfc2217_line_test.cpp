// The rfc2217 line against a small server in the test: the negotiation, the commands the
// client sends, the modem state it is told, FFh both ways and a lost connection.
#include "pc/line/rfc2217_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/line/telnet_server.h"

namespace {

using telnet_server::bytes;
using telnet_server::command;
using telnet_server::count;
using telnet_server::Server;

constexpr std::uint16_t kCom1 = 0x3F8;

const std::string kIac = bytes({255});

// How a server that starts the negotiation itself greets (DO and WILL for COM-PORT,
// BINARY and SUPPRESS-GO-AHEAD, WILL ECHO), followed by the modem state: CD, DSR, CTS.
const std::string kGreeting =
    bytes({255, 253, 44, 255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3, 255, 251, 1}) +
    command(107, {0xB0});

class Rfc2217 : public ::testing::Test {
protected:
    void boot() {
        pc::Settings s;
        s.com[0] = server_.address();
        pc::boot(s);
        ASSERT_NE(pc::inp(kCom1 + 3), 0xFF);
    }
    std::string receive(std::size_t n) {
        std::string got;
        for (int i = 0; i < 2000 && got.size() < n; ++i) {
            if (pc::inp(kCom1 + 5) & 0x01)
                got.push_back(static_cast<char>(pc::inp(kCom1)));
            else
                pc::delay_ms(1);
        }
        return got;
    }
    Server server_{kGreeting};
};

TEST_F(Rfc2217, NegotiatesOnceAndAsksForModemState) {
    boot();
    EXPECT_EQ(pc::inp(kCom1 + 6), 0xB0) << "the first modem state is there at power-up";
    ASSERT_TRUE(server_.saw(command(11, {255, 255})));  // mask FFh, doubled
    pc::delay_ms(50);
    const std::string got = server_.received();
    EXPECT_EQ(count(got, bytes({255, 251, 44})), 1u) << "WILL COM-PORT once";
    EXPECT_EQ(count(got, bytes({255, 254, 1})), 1u) << "ECHO refused once";
    EXPECT_EQ(count(got, bytes({255, 253, 0})), 1u) << "DO BINARY once, no answer to answers";
    EXPECT_EQ(count(got, bytes({255, 251, 3})), 1u);
    EXPECT_EQ(count(got, command(11, {255, 255})), 1u);
    EXPECT_NE(got.find(command(5, {8})), std::string::npos) << "DTR on as the BBS left it";
    EXPECT_NE(got.find(command(5, {11})), std::string::npos) << "RTS on";
    EXPECT_NE(got.find(command(1, {0, 0, 0x96, 0})), std::string::npos) << "38400 bit/s";
}

TEST_F(Rfc2217, DtrRateAndFrameGoOutAsCommands) {
    boot();
    pc::outp(kCom1 + 4, 0x0A);
    EXPECT_TRUE(server_.saw(command(5, {9}))) << "DTR off";
    pc::outp(kCom1 + 4, 0x0B);
    EXPECT_TRUE(server_.saw(command(5, {8}), 2)) << "DTR on again";
    pc::outp(kCom1 + 3, 0x80);
    pc::outp(kCom1, 48);
    pc::outp(kCom1 + 1, 0);
    pc::outp(kCom1 + 3, 0x1A);  // 7 data bits, even parity
    EXPECT_TRUE(server_.saw(command(1, {0, 0, 0x09, 0x60}))) << "2400 bit/s";
    EXPECT_TRUE(server_.saw(command(2, {7}) + command(3, {3}) + command(4, {1})));
    pc::outp(kCom1 + 3, 0x3E);  // space parity, two stop bits
    EXPECT_TRUE(server_.saw(command(3, {5}) + command(4, {2})));
}

void modem_status_handler();
int g_modem_interrupts = 0;
std::uint8_t g_msr_seen = 0;
void modem_status_handler() {
    ++g_modem_interrupts;
    while ((pc::inp(kCom1 + 2) & 1) == 0) g_msr_seen = pc::inp(kCom1 + 6);
    pc::outp(0x20, 0x20);
}

TEST_F(Rfc2217, CarrierChangesFireTheModemStatusInterrupt) {
    boot();
    g_modem_interrupts = 0;
    pc::set_intvec(0x0C, modem_status_handler);
    pc::outp(kCom1 + 1, 0x08);
    pc::outp(0x21, pc::inp(0x21) & ~0x10);
    server_.send(command(107, {0x38}));  // CD dropped
    for (int i = 0; i < 2000 && g_modem_interrupts == 0; ++i) pc::delay_ms(1);
    EXPECT_EQ(g_modem_interrupts, 1);
    EXPECT_EQ(g_msr_seen, 0x38) << "CD clear, its delta set";
    server_.send(command(107, {0xB8}));
    for (int i = 0; i < 2000 && g_modem_interrupts == 1; ++i) pc::delay_ms(1);
    EXPECT_EQ(g_modem_interrupts, 2);
    EXPECT_EQ(g_msr_seen & 0x88, 0x88);
    pc::outp(0x21, pc::inp(0x21) | 0x10);
}

TEST_F(Rfc2217, FFPassesBothWays) {
    boot();
    for (int b : {0x41, 0xFF, 0x42, 0xFF, 0xFF}) {
        while ((pc::inp(kCom1 + 5) & 0x20) == 0) pc::delay_ms(1);
        pc::outp(kCom1, static_cast<std::uint8_t>(b));
    }
    while ((pc::inp(kCom1 + 5) & 0x40) == 0) pc::delay_ms(1);  // the last one is out
    pc::com_line(1)->write_bytes(bytes({0x43, 0xFF, 0x44}));   // as the UART hands them over
    EXPECT_TRUE(
        server_.saw(bytes({0x41, 255, 255, 0x42, 255, 255, 255, 255, 0x43, 255, 255, 0x44})));
    server_.send(bytes({'a', 255, 255, 'b', 255, 241, 'c', 255, 255}));  // with an IAC NOP
    EXPECT_EQ(receive(4), bytes({'a', 255, 'b', 'c'}));
    EXPECT_EQ(receive(1), bytes({255}));
}

TEST_F(Rfc2217, ClosedConnectionDropsTheModemLines) {
    boot();
    server_.hang_up();
    std::uint8_t msr = 0xB0, deltas = 0;
    for (int i = 0; i < 2000 && (msr & 0xB0) != 0; ++i) {
        pc::delay_ms(1);
        msr = pc::inp(kCom1 + 6);
        deltas |= msr & 0x0F;
    }
    // As a pulled cable: CD, DSR and CTS all down.
    EXPECT_EQ(msr & 0xF0, 0x00) << "CD, DSR and CTS down";
    EXPECT_EQ(deltas, 0x0B) << "with their deltas";
    pc::outp(kCom1, 'x');  // lost, and no harm done
    pc::delay_ms(5);
}

void set_rate_2400() {
    pc::outp(kCom1 + 3, 0x80);
    pc::outp(kCom1, 48);
    pc::outp(kCom1 + 1, 0);
    pc::outp(kCom1 + 3, 0x03);
}

// `prefix`, then `unit` repeated to `total` bytes in pieces of about a megabyte, then `then`:
// sent from a thread of its own while the machine runs, until all is sent or the test stops
// the thread (its reading has given up).
std::jthread flood(Server& server, std::string prefix, std::string unit, std::size_t total,
                   std::string then) {
    return std::jthread([&server, prefix, unit, total, then](std::stop_token stop) {
        std::string piece;
        while (piece.size() < (1u << 20)) piece += unit;
        if (!server.send_unless(prefix, stop)) return;
        for (std::size_t sent = 0; sent < total; sent += piece.size())
            if (!server.send_unless(piece, stop)) return;
        server.send_unless(then, stop);
    });
}

// The line reads on behind a flood of data: what comes past the receive queue's second (240
// bytes at 2400 bit/s) is dropped and counted, the UART gets the oldest bytes at the line's
// rate, and the carrier's drop told behind the data is seen at once.
TEST_F(Rfc2217, DataPastTheReceiveBoundIsAnOverrunAndWhatComesBehindIsSeen) {
    boot();
    set_rate_2400();
    constexpr std::size_t kTotal = 8u << 20;
    std::jthread server = flood(server_, "", "x", kTotal, command(107, {0x30}));
    std::string got;
    std::uint8_t msr = pc::inp(kCom1 + 6);
    for (int i = 0; i < 10'000 && (msr & 0x80) != 0; ++i) {
        while (pc::inp(kCom1 + 5) & 0x01) got.push_back(static_cast<char>(pc::inp(kCom1)));
        pc::delay_ms(1);
        msr = pc::inp(kCom1 + 6);
    }
    server.request_stop();
    server.join();
    EXPECT_EQ(msr & 0xB0, 0x30) << "the carrier's drop behind the flood was seen";
    EXPECT_EQ(got, std::string(got.size(), 'x'));
    // Every byte the UART did not take is either waiting (at most 240, and one in RBR) or lost.
    const std::uint64_t lost = pc::com_overruns(1);
    EXPECT_LE(lost, kTotal - got.size());
    EXPECT_GE(lost, kTotal - got.size() - 241);
}

// Floods of commands are no data: nothing is lost, the modem lines stay as told, and the
// data behind them comes through; an over-long subnegotiation is dropped and counted.
TEST(Rfc2217Flood, CommandsAndNoticesWithoutEndCostNothingAndTheStreamGoesOn) {
    const struct {
        const char* what;
        std::string prefix, unit, then;
        std::uint64_t too_long;
    } cases[] = {
        {"IAC NOP", "", bytes({255, 241}), "", 0},
        {"small subnegotiations", "", bytes({255, 250, 24, 1, 255, 240}), "", 0},
        {"modem-state notices", "", command(107, {0xB0}), "", 0},
        {"an over-long subnegotiation", bytes({255, 250, 44, 107}), "v", bytes({255, 240}), 1},
        {"a subnegotiation without end, cut off by a command", bytes({255, 250, 44}), "v",
         bytes({255, 241}), 1},
    };
    for (const auto& c : cases) {
        Server server(kGreeting);
        pc::Settings s;
        s.com[0] = server.address();
        pc::boot(s);
        set_rate_2400();
        std::jthread sender = flood(server, c.prefix, c.unit, 4u << 20, c.then + "Z");
        std::string got;
        for (int i = 0; i < 10'000 && got.empty(); ++i) {
            while (pc::inp(kCom1 + 5) & 0x01) got.push_back(static_cast<char>(pc::inp(kCom1)));
            pc::delay_ms(1);
        }
        sender.request_stop();
        sender.join();
        EXPECT_EQ(got, "Z") << c.what;
        EXPECT_EQ(pc::inp(kCom1 + 6) & 0xB0, 0xB0) << c.what << ": the lines as told";
        EXPECT_EQ(pc::com_overruns(1), 0u) << c.what;
        const auto* line = dynamic_cast<const pc::line::Rfc2217Line*>(pc::com_line(1));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->subnegotiations_dropped(), c.too_long) << c.what;
    }
}

TEST(Rfc2217Open, AnUnreachableServerMeansNoUart) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);  // a port nobody listens on
    pc::Settings s;
    s.com[1] = "rfc2217:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    s.com[3] = "rfc2217:no-colon";
    testing::internal::CaptureStderr();
    pc::boot(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc::inp(0x2F8 + 3), 0xFF);
    EXPECT_EQ(pc::inp(0x2E8 + 3), 0xFF);
    EXPECT_NE(err.find("COM2"), std::string::npos) << err;
    EXPECT_NE(err.find("Connection refused"), std::string::npos) << err;
    EXPECT_NE(err.find("COM4"), std::string::npos) << err;
}

// A port that cannot drop DTR nor tell the carrier is no serial port, and modem lines that
// nobody reported are never taken as up.
TEST(Rfc2217Open, OnlyAServerThatAgreesToComPortIsASerialPortAndItsUnreportedLinesAreDown) {
    const struct {
        const char* what;
        std::string greeting;
        bool uart;
    } cases[] = {
        // A plain TCP bridge (socat, ser2net's raw accepter): it answers no negotiation.
        {"never answers the option", "", false},
        // ser2net's telnet accepter without rfc2217 refuses the option.
        {"refuses the option", bytes({255, 254, 44}), false},
        {"agrees and never tells the lines", bytes({255, 253, 44}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server(c.greeting);
        pc::Settings s;
        s.com[0] = server.address();
        const std::string address = server.address().substr(std::string("rfc2217:").size());
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        pc::boot(s);
        const auto waited = std::chrono::steady_clock::now() - start;
        const std::string err = testing_support::unwrapped(testing::internal::GetCapturedStderr());
        if (!c.uart) {
            EXPECT_EQ(pc::inp(kCom1 + 3), 0xFF) << "no UART";
            const std::string why =
                "COM1: " + address + " does not speak RFC 2217 (ser2net: accepter telnet(rfc2217))";
            EXPECT_EQ(err, "quorix10: " + why + "\n");
            EXPECT_EQ(pc::com_line_trouble(1), why);
            if (!c.greeting.empty()) {
                EXPECT_LT(waited,
                          std::chrono::milliseconds(pc::line::Rfc2217Line::kFirstStateTimeoutMs))
                    << "a refusal ends the wait at once";
            }
            continue;
        }
        ASSERT_NE(pc::inp(kCom1 + 3), 0xFF);
        EXPECT_EQ(pc::inp(kCom1 + 6) & 0xB0, 0) << "DCD, DSR and CTS down";
        EXPECT_EQ(err, "");
        EXPECT_EQ(pc::com_line_trouble(1),
                  "COM1: " + address + " told no modem state: DCD, DSR and CTS taken as down");
        EXPECT_TRUE(server.saw(command(7, {}))) << "asked for the modem state once more";
        EXPECT_FALSE(pc::com_carrier_seen(1));
    }
}

TEST(Rfc2217Open, AConnectionTheServerClosesIsTheLinesTrouble) {
    Server server(kGreeting);
    pc::Settings s;
    s.com[0] = server.address();
    pc::boot(s);
    EXPECT_EQ(pc::com_line_trouble(1), "");
    EXPECT_TRUE(pc::com_carrier_seen(1));
    server.hang_up();
    for (int i = 0; i < 2000 && (pc::inp(kCom1 + 6) & 0x80) != 0; ++i) pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom1 + 6) & 0xB0, 0);
    const std::string address = server.address().substr(std::string("rfc2217:").size());
    EXPECT_EQ(pc::com_line_trouble(1), "COM1: " + address + " closed the connection");
}

}  // namespace
