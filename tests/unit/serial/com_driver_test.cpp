// The serial driver against the UART model and a sim line, in virtual time.
#include "serial/com_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/clock/clock.h"
#include "pc/exit/exit.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "sim/sim_line.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace serial;

constexpr std::uint16_t kCom2 = 0x2F8;
constexpr std::uint8_t kCom2Vector = 0x0B;
constexpr std::uint8_t kIrq3 = 0x08;

void bbs_handler() {}

class ComDriver : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Settings s;
        s.virtual_clock = true;
        sim::wire_sim_line(2);
        pc::boot(s);
        line_ = sim::sim_line(2);
        ASSERT_NE(line_, nullptr);
    }
    void TearDown() override { com_remove(); }

    void install() {
        serial::InstallResult result{99};
        com_install(2, result);
        ASSERT_EQ(result, InstallResult::installed);
        com_set_baud(2400);
        com_set_format(serial::FrameKind::data8_no_parity, 1);
    }
    std::string read_all() {
        std::string got;
        while (com_rx_waiting()) got.push_back(static_cast<char>(com_read()));
        return got;
    }
    sim::SimLine* line_ = nullptr;
};

TEST_F(ComDriver, InstallResults) {
    serial::InstallResult result{99};
    com_install(0, result);
    EXPECT_EQ(result, InstallResult::invalid_port);
    com_install(5, result);
    EXPECT_EQ(result, InstallResult::invalid_port);
    com_install(1, result);
    EXPECT_EQ(result, InstallResult::no_hardware) << "COM1 has no UART on this machine";
    EXPECT_FALSE(com_carrier_present()) << "a failed install leaves the driver out";

    com_install(2, result);
    EXPECT_EQ(result, InstallResult::installed);
    com_set_baud(9600);
    const std::uint8_t ier = pc::inp(kCom2 + 1), mcr = pc::inp(kCom2 + 4);
    const std::uint8_t mask = pc::inp(0x21);
    const pc::InterruptHandler handler = pc::get_intvec(kCom2Vector);
    com_install(2, result);
    EXPECT_EQ(result, InstallResult::already_installed);
    com_install(1, result);
    EXPECT_EQ(result, InstallResult::already_installed);
    EXPECT_EQ(pc::inp(kCom2 + 1), ier);
    EXPECT_EQ(pc::inp(kCom2 + 4), mcr);
    EXPECT_EQ(pc::inp(0x21), mask);
    EXPECT_EQ(pc::get_intvec(kCom2Vector), handler);
    EXPECT_EQ(line_->rate(), 9600u) << "a second install does not reprogram the UART";
}

TEST_F(ComDriver, InstallTakesUartControllerAndVector) {
    const pc::InterruptHandler before = pc::get_intvec(kCom2Vector);
    install();
    EXPECT_EQ(pc::inp(kCom2 + 1), 0x09) << "received data and modem status only";
    EXPECT_EQ(pc::inp(kCom2 + 3), 0x03);
    EXPECT_EQ(pc::inp(kCom2 + 4), 0x0B) << "DTR as the BBS left it, RTS and OUT2 set";
    EXPECT_EQ(pc::inp(0x21) & kIrq3, 0) << "IRQ 3 unmasked";
    EXPECT_NE(pc::get_intvec(kCom2Vector), before);
    EXPECT_TRUE(line_->dtr());
    EXPECT_TRUE(line_->rts());
    EXPECT_TRUE(com_carrier_present());
}

TEST_F(ComDriver, DtrLeftDownByTheBbsStaysDown) {
    pc::outp(kCom2 + 4, 0x1A);  // loopback, RTS and OUT2: DTR down
    install();
    EXPECT_EQ(pc::inp(kCom2 + 4), 0x0A) << "loopback and OUT1 cleared, DTR kept clear";
    EXPECT_FALSE(line_->dtr());
    com_dtr_on();
    EXPECT_TRUE(line_->dtr());
    EXPECT_EQ(pc::inp(kCom2 + 4), 0x0B);
    com_dtr_off();
    EXPECT_FALSE(line_->dtr());
    EXPECT_EQ(pc::inp(kCom2 + 4), 0x0A) << "only DTR changes";
}

TEST_F(ComDriver, BaudRateDivisors) {
    install();
    const struct {
        std::uint32_t rate;
        std::uint16_t divisor;
    } cases[] = {{0, 57600}, {1, 57600}, {2, 57600}, {2400, 48},  {9600, 12},
                 {14400, 8}, {16800, 6}, {65535, 1}, {115200, 1}, {230400, 1}};
    for (const auto& c : cases) {
        com_set_baud(c.rate);
        const std::uint8_t lcr = pc::inp(kCom2 + 3);
        EXPECT_EQ(lcr & 0x80, 0) << "divisor latch closed again after " << c.rate;
        pc::outp(kCom2 + 3, lcr | 0x80);
        const unsigned divisor = pc::inp(kCom2) | (pc::inp(kCom2 + 1) << 8);
        pc::outp(kCom2 + 3, lcr);
        EXPECT_EQ(divisor, c.divisor) << "rate " << c.rate;
        EXPECT_EQ(line_->rate(), 115200u / c.divisor) << "rate " << c.rate;
    }
    EXPECT_EQ(pc::inp(kCom2 + 1), 0x09) << "IER is back once the latch closes";
}

TEST_F(ComDriver, FrameFormats) {
    install();
    const struct {
        std::uint8_t kind, stop_bits, lcr;
        const char* frame;
    } cases[] = {
        {0, 1, 0x03, "8N1"}, {1, 1, 0x1A, "7E1"},   {2, 1, 0x0A, "7O1"}, {3, 1, 0x3A, "7S1"},
        {4, 1, 0x2A, "7M1"}, {0, 2, 0x07, "8N2"},   {4, 2, 0x2E, "7M2"}, {2, 3, 0x0A, "7O1"},
        {5, 1, 0x03, "8N1"}, {255, 2, 0x07, "8N2"},
    };
    for (const auto& c : cases) {
        pc::outp(kCom2 + 3, 0x40 | 0x80);  // break on, divisor latch open
        com_set_format(static_cast<FrameKind>(c.kind), c.stop_bits);
        EXPECT_EQ(pc::inp(kCom2 + 3), 0x40 | c.lcr)
            << "kind " << int(c.kind) << ": break kept, latch closed";
        pc::outp(kCom2 + 3, 0);
        com_set_format(static_cast<FrameKind>(c.kind), c.stop_bits);
        EXPECT_EQ(pc::inp(kCom2 + 3), c.lcr);
        EXPECT_NE(line_->events().back().find(c.frame), std::string::npos)
            << "kind " << int(c.kind) << ": " << line_->events().back();
    }
}

TEST_F(ComDriver, ReceiveRingKeepsTheFirst128) {
    install();
    std::string bytes;
    for (int i = 0; i < 129; ++i) bytes.push_back(static_cast<char>(i == 128 ? 'X' : i + 1));
    line_->send(bytes);
    pc::delay_ms(1000);  // 129 characters at 2400 bit/s take 538 ms
    EXPECT_FALSE(line_->byte_waiting()) << "the UART took every byte";
    EXPECT_EQ(read_all(), bytes.substr(0, 128));
    EXPECT_EQ(com_read(), 0) << "empty ring";
    EXPECT_FALSE(com_rx_waiting());

    line_->send("after");
    pc::delay_ms(100);
    EXPECT_EQ(read_all(), "after") << "room again once read";
}

TEST_F(ComDriver, ReceiveRingWrapsInOrder) {
    install();
    std::string all;
    for (int round = 0; round < 3; ++round) {
        std::string chunk;
        for (int i = 0; i < 100; ++i)
            chunk.push_back(static_cast<char>('A' + (round * 7 + i) % 26));
        line_->send(chunk);
        pc::delay_ms(500);
        all += read_all();
        EXPECT_EQ(all.size(), 100u * (round + 1));
        EXPECT_EQ(all.substr(100 * round), chunk) << "round " << round;
    }
    line_->send(std::string("\0\xFF", 2));
    pc::delay_ms(20);
    ASSERT_TRUE(com_rx_waiting());
    EXPECT_EQ(com_read(), 0) << "a received NUL";
    EXPECT_EQ(com_read(), 0xFF);
}

TEST_F(ComDriver, WritesGoOutAtTheLineRate) {
    install();
    com_write_string("0123456789");
    EXPECT_LT(line_->sent().size(), 10u) << "not sent at once";
    EXPECT_FALSE(com_tx_empty());
    pc::delay_ms(20);  // about 4.2 ms a character at 2400 bit/s
    EXPECT_GE(line_->sent().size(), 3u);
    EXPECT_LE(line_->sent().size(), 6u);
    pc::delay_ms(30);
    EXPECT_EQ(line_->sent(), "0123456789");
    EXPECT_TRUE(com_tx_empty());
    EXPECT_EQ(pc::inp(kCom2 + 1), 0x09) << "transmit interrupt off once the ring is empty";
}

TEST_F(ComDriver, CtsClearHoldsTheRingUntilItReturns) {
    install();
    line_->set_cts(false);
    pc::delay_ms(5);
    for (int i = 0; i < 16; ++i) com_write(static_cast<std::uint8_t>('a' + i));
    EXPECT_FALSE(com_tx_has_room());
    pc::delay_ms(2000);
    EXPECT_EQ(line_->sent(), "");

    line_->set_cts(true);
    pc::delay_ms(100);
    EXPECT_EQ(line_->sent(), "abcdefghijklmnop") << "resumed by the modem-status interrupt";
    EXPECT_TRUE(com_tx_has_room());
}

TEST_F(ComDriver, CtsDropStopsTransmissionMidway) {
    install();
    com_write_string("0123456789ABCDEF");
    pc::delay_ms(10);
    line_->set_cts(false);
    pc::delay_ms(500);
    const std::size_t sent = line_->sent().size();
    EXPECT_GE(sent, 2u);
    EXPECT_LT(sent, 8u) << "stopped within a character or two of the drop";
    line_->set_cts(true);
    pc::delay_ms(100);
    EXPECT_EQ(line_->sent(), "0123456789ABCDEF");
}

TEST_F(ComDriver, WriteGivesUpWhenCtsStaysClear) {
    install();
    line_->set_cts(false);
    pc::delay_ms(5);
    com_write_string("0123456789ABCDEF");
    const pc::Micros start = pc::now_us();
    com_write('x');
    EXPECT_GE(pc::now_us() - start, pc::Micros{kTxStallMs} * 1000) << "waited the bound";
    EXPECT_LT(pc::now_us() - start, pc::Micros{kTxStallMs + 1100} * 1000);
    const pc::Micros again = pc::now_us();
    com_write_string("yz");
    EXPECT_EQ(pc::now_us(), again) << "a stalled transmitter drops at once";

    line_->set_cts(true);
    pc::delay_ms(100);
    com_write('!');
    pc::delay_ms(20);
    EXPECT_EQ(line_->sent(), "0123456789ABCDEF!") << "the dropped bytes never go out";
}

TEST_F(ComDriver, ClearTxDiscardsQueuedBytes) {
    install();
    line_->set_cts(false);
    pc::delay_ms(5);
    com_write_string("never");
    com_clear_tx();
    EXPECT_TRUE(com_tx_has_room());
    line_->set_cts(true);
    pc::delay_ms(50);
    com_write('Z');
    pc::delay_ms(50);
    EXPECT_EQ(line_->sent(), "Z");

    line_->send("junk");
    pc::delay_ms(50);
    com_clear_rx();
    EXPECT_FALSE(com_rx_waiting());
    EXPECT_EQ(com_read(), 0);
}

TEST_F(ComDriver, CarrierFollowsDcd) {
    install();
    EXPECT_TRUE(com_carrier_present());
    line_->set_dcd(false);
    pc::delay_ms(1);
    EXPECT_FALSE(com_carrier_present());
    line_->set_dcd(true);
    pc::delay_ms(1);
    EXPECT_TRUE(com_carrier_present());
}

TEST_F(ComDriver, AModemIsGoneWhenDsrAndCtsBothDropAfterItShowedThem) {
    const struct {
        const char* what;
        bool dsr_at_install;  // false: a port whose DSR is not wired
        bool dsr_drops, cts_drops;
        bool gone;
    } cases[] = {
        {"switched off: DSR and CTS drop", true, true, true, true},
        {"hung up with DSR following the carrier", true, true, false, false},
        {"CTS held for flow control", true, false, true, false},
        {"DSR never up, then CTS drops", false, false, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        line_->set_dsr(c.dsr_at_install);
        pc::delay_ms(1);
        install();
        EXPECT_FALSE(com_modem_gone()) << c.what;
        com_write_string("queued");  // in the ring when the lines move
        if (c.dsr_drops) line_->set_dsr(false);
        if (c.cts_drops) line_->set_cts(false);
        pc::delay_ms(1);
        EXPECT_EQ(com_modem_gone(), c.gone) << c.what;
        if (c.gone) {
            EXPECT_TRUE(com_tx_empty()) << c.what << ": what waited for it is dropped";
            const pc::Micros start = pc::now_us();
            com_write_string("0123456789ABCDEFGHIJ");  // more than the ring holds
            EXPECT_EQ(pc::now_us(), start) << c.what << ": nothing waits for a modem that is gone";
            EXPECT_TRUE(com_tx_empty()) << c.what;
            // Back on: it takes bytes again, and none of those written while it was gone.
            line_->set_dsr(true);
            line_->set_cts(true);
            pc::delay_ms(1);
            EXPECT_FALSE(com_modem_gone()) << c.what;
            com_write('!');
            pc::delay_ms(100);
            const std::string& sent = line_->sent();
            EXPECT_TRUE(!sent.empty() && sent.back() == '!') << c.what << ": " << sent;
            EXPECT_EQ(sent.find("01"), std::string::npos) << c.what << ": " << sent;
        }
        com_remove();
    }
}

TEST_F(ComDriver, RemoveRestoresOnlyWhatItTook) {
    const struct {
        std::uint8_t mask_before;
    } cases[] = {{0xB8}, {0xB0}};  // IRQ 3 masked, and left open by the BBS
    for (const auto& c : cases) {
        pc::outp(0x21, c.mask_before);
        pc::set_intvec(kCom2Vector, bbs_handler);
        pc::outp(kCom2 + 1, 0x00);
        install();
        com_dtr_off();
        pc::outp(0x21, pc::inp(0x21) & ~0x20);  // someone opens IRQ 5 meanwhile
        com_remove();
        EXPECT_EQ(pc::inp(0x21), (c.mask_before & ~0x20)) << std::hex << int(c.mask_before);
        EXPECT_EQ(pc::get_intvec(kCom2Vector), bbs_handler);
        EXPECT_EQ(pc::inp(kCom2 + 1), 0x00);
        EXPECT_EQ(pc::inp(kCom2 + 4), 0x0B) << "DTR raised again as the BBS had it";
        EXPECT_TRUE(line_->dtr());
    }
    com_remove();  // twice: nothing
    EXPECT_EQ(pc::get_intvec(kCom2Vector), bbs_handler);
}

TEST_F(ComDriver, NotInstalledDoesNothing) {
    line_->send("abc");
    pc::delay_ms(50);
    EXPECT_FALSE(com_carrier_present());
    EXPECT_FALSE(com_rx_waiting());
    EXPECT_TRUE(com_tx_has_room());
    EXPECT_TRUE(com_tx_empty());
    EXPECT_EQ(com_read(), 0);
    com_write_string("dropped");
    com_dtr_off();
    com_set_baud(1200);
    pc::delay_ms(50);
    EXPECT_EQ(line_->sent(), "");
    EXPECT_TRUE(line_->dtr());
    EXPECT_EQ(line_->rate(), 38400u) << "as the BBS left it";
}

// The exit chain: the door's handler (installed later) runs first and may drop DTR; the
// driver's step then hands the UART back, raising DTR again as the BBS had it.
TEST(ComDriverExit, ExitStepRemovesTheDriverAfterTheDoorsHandler) {
    testing_support::TempDir dir;
    const std::string events = dir / "events.txt";
    const auto child = testing_support::run_in_child([&] {
        sim::wire_sim_line(2, {}, {"", events});
        pc::Settings s;
        s.virtual_clock = true;
        pc::boot(s);
        com_startup();
        serial::InstallResult result{99};
        com_install(2, result);
        pc::add_exit_step([] {
            std::printf("handler sees driver: %d\n", com_carrier_present() ? 1 : 0);
            com_dtr_off();
        });
        pc::delay_ms(10);
        pc::terminate(7);
    });
    EXPECT_EQ(child.exit_code, 7);
    EXPECT_EQ(child.out, "handler sees driver: 1\n");
    const std::string log = testing_support::read_file(events);
    const auto off = log.find("DTR off"),
               on = log.find("DTR on", off == std::string::npos ? 0 : off);
    EXPECT_NE(off, std::string::npos) << log;
    EXPECT_NE(on, std::string::npos) << "DTR back up after the door's drop:\n" << log;
}

}  // namespace
