// The port bus, the interrupt controller, the interrupt flag and the UART model, driven
// through ports as a driver drives them, with a sim line in virtual time.
#include "pc/hw/hw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "sim/sim_line.h"

namespace {

constexpr std::uint16_t kCom2 = 0x2F8;
enum { kRbr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };

// What the test's interrupt handlers saw.
std::vector<std::string> g_calls;

class Hardware : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        pc::Settings s;
        s.virtual_clock = true;
        sim::wire_sim_line(2);
        sim::wire_sim_line(4);
        pc::boot(s);
        line_ = sim::sim_line(2);
    }
    sim::SimLine* line_ = nullptr;
};

TEST_F(Hardware, PortsWithNothingBehindThemReadFF) {
    for (std::uint16_t port : {0x3F8, 0x3FE, 0x3E8, 0x0060, 0x0378, 0xFFFF}) {
        pc::outp(port, 0x00);
        EXPECT_EQ(pc::inp(port), 0xFF) << std::hex << port;
    }
    EXPECT_NE(pc::inp(0x2E8 + kLcr), 0xFF) << "COM4 has a UART";
}

TEST_F(Hardware, UartStartsAsTheBbsLeftIt) {
    EXPECT_EQ(pc::inp(kCom2 + kMcr), 0x0B);
    EXPECT_EQ(pc::inp(kCom2 + kLcr), 0x03);
    EXPECT_EQ(pc::inp(kCom2 + kIer), 0x00);
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x01);
    EXPECT_EQ(pc::inp(kCom2 + kLsr), 0x60);
    EXPECT_EQ(pc::inp(kCom2 + kMsr), 0xB0) << "DCD, DSR and CTS up, no deltas";
    pc::outp(kCom2 + kLcr, 0x83);
    EXPECT_EQ(pc::inp(kCom2 + kRbr), 3) << "divisor 3: 38400 bit/s";
    EXPECT_EQ(pc::inp(kCom2 + kIer), 0);
    pc::outp(kCom2 + kLcr, 0x03);
    EXPECT_TRUE(line_->dtr());
    EXPECT_TRUE(line_->rts());
    EXPECT_EQ(line_->rate(), 38400u);
    EXPECT_EQ(pc::inp(0x21), 0xB8) << "IRQ 3, 4, 5 and 7 masked";
    pc::outp(kCom2 + kScr, 0x5A);
    EXPECT_EQ(pc::inp(kCom2 + kScr), 0x5A);
}

TEST_F(Hardware, ReceivedBytesArePacedAndWaitForRbr) {
    line_->send("abc");
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + kLsr) & 0x01, 0x01);
    const std::uint64_t events = pc::event_count();
    pc::delay_ms(5);
    EXPECT_EQ(pc::event_count(), events) << "no byte enters while RBR is full";
    EXPECT_EQ(pc::inp(kCom2 + kRbr), 'a');
    EXPECT_EQ(pc::inp(kCom2 + kRbr), 'b') << "the next byte was due: it entered at once";

    // A burst at 2400 bit/s: one character every 4.17 ms.
    line_->send("0123456789");
    pc::delay_ms(10);
    std::string got;
    while (got.size() < 11) {
        if (pc::inp(kCom2 + kLsr) & 0x01) got.push_back(static_cast<char>(pc::inp(kCom2)));
        pc::delay_ms(1);
    }
    EXPECT_EQ(got, "c0123456789") << "none lost inside the model";
    pc::outp(kCom2 + kLcr, 0x80);
    pc::outp(kCom2 + kRbr, 48);
    pc::outp(kCom2 + kIer, 0);
    pc::outp(kCom2 + kLcr, 0x03);
    line_->send("0123456789");
    got.clear();
    const pc::Micros t0 = pc::now_us();
    while (got.size() < 10) {
        if (pc::inp(kCom2 + kLsr) & 0x01) got.push_back(static_cast<char>(pc::inp(kCom2)));
        pc::delay_ms(1);
    }
    const pc::Micros took = pc::now_us() - t0;
    EXPECT_GE(took, 9 * 4100) << "ten characters at 2400 bit/s";
    EXPECT_LE(took, 10 * 4200 + 2000);
}

TEST_F(Hardware, TransmitterIsDoubleBufferedAndPaced) {
    pc::outp(kCom2 + kLcr, 0x80);
    pc::outp(kCom2 + kRbr, 12);  // 9600 bit/s: 1.04 ms a character
    pc::outp(kCom2 + kLcr, 0x03);
    pc::outp(kCom2, 'x');
    EXPECT_EQ(pc::inp(kCom2 + kLsr) & 0x60, 0x20) << "THR free again, shift register busy";
    pc::outp(kCom2, 'y');
    EXPECT_EQ(pc::inp(kCom2 + kLsr) & 0x60, 0x00) << "both full";
    EXPECT_EQ(line_->sent(), "");
    pc::delay_ms(1);
    EXPECT_EQ(line_->sent(), "");
    pc::delay_ms(1);
    EXPECT_EQ(line_->sent(), "x");
    pc::delay_ms(2);
    EXPECT_EQ(line_->sent(), "xy");
    EXPECT_EQ(pc::inp(kCom2 + kLsr) & 0x60, 0x60);
}

TEST_F(Hardware, ACharacterTakesTheBitsOfItsFrame) {
    // 1200 bit/s (divisor 96): a start bit, the data, parity and stop bits.
    const struct {
        std::uint8_t lcr;
        const char* frame;
        pc::Micros us;
    } cases[] = {{0x03, "8N1", 8333},
                 {0x1A, "7E1", 8333},
                 {0x07, "8N2", 9167},
                 {0x1F, "8E2", 10000},
                 {0x00, "5N1", 5833}};
    for (const auto& c : cases) {
        SetUp();
        pc::outp(kCom2 + kLcr, 0x80);
        pc::outp(kCom2 + kRbr, 96);
        pc::outp(kCom2 + kIer, 0);
        pc::outp(kCom2 + kLcr, c.lcr);
        const pc::Micros start = pc::now_us();
        pc::outp(kCom2, 'x');
        while (line_->sent().empty()) pc::delay_ms(1);
        const pc::Micros took = pc::now_us() - start;
        EXPECT_GE(took, c.us) << c.frame;
        EXPECT_LT(took, c.us + 1000) << c.frame;
    }
}

TEST_F(Hardware, InterruptIdentificationPriorities) {
    pc::disable();  // look at IIR without a handler taking the interrupts
    pc::outp(kCom2 + kIer, 0x0F);
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x02) << "THR empty as soon as its interrupt is enabled";
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x01) << "reading IIR acknowledged it";
    line_->set_dcd(false);
    line_->send("r");
    pc::delay_ms(1);
    pc::outp(kCom2 + kIer, 0x0F);  // THR empty again
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x04) << "received data first";
    pc::inp(kCom2 + kRbr);
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x02) << "then THR empty";
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x00) << "then modem status";
    EXPECT_EQ(pc::inp(kCom2 + kMsr), 0x38) << "DCD down, its delta set";
    EXPECT_EQ(pc::inp(kCom2 + kMsr), 0x30) << "deltas cleared by reading";
    EXPECT_EQ(pc::inp(kCom2 + kIir), 0x01);

    line_->set_ri(true);
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + kMsr), 0x70) << "RI on: no delta yet";
    line_->set_ri(false);
    line_->set_cts(false);
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + kMsr), 0x25) << "trailing edge of RI, CTS changed";
    pc::enable();
}

TEST_F(Hardware, LoopbackFeedsTheReceiverAndModemStatus) {
    pc::outp(kCom2 + kMcr, 0x10 | 0x01);  // loopback with DTR
    EXPECT_FALSE(line_->dtr()) << "the line sees the outputs inactive in loopback";
    EXPECT_EQ(pc::inp(kCom2 + kMsr) & 0xF0, 0x20) << "DSR from DTR";
    pc::outp(kCom2, 'L');
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + kLsr) & 0x01, 0x01);
    EXPECT_EQ(pc::inp(kCom2), 'L');
    EXPECT_EQ(line_->sent(), "") << "nothing reaches the line";
    pc::outp(kCom2 + kMcr, 0x0B);
    EXPECT_TRUE(line_->dtr());
}

void com2_handler() {
    g_calls.push_back(std::string("com2 if=") + (pc::interrupts_enabled() ? "1" : "0"));
    while ((pc::inp(kCom2 + kIir) & 1) == 0) {
        pc::inp(kCom2 + kRbr);
        pc::inp(kCom2 + kMsr);
    }
    pc::outp(0x20, 0x20);
}
void com4_handler_without_eoi() {
    g_calls.push_back("com4");
    while ((pc::inp(0x2E8 + kIir) & 1) == 0) pc::inp(0x2E8 + kRbr);
}

void open_irq3(pc::InterruptHandler handler) {
    pc::set_intvec(0x0B, handler);
    pc::outp(kCom2 + kMcr, 0x0B);
    pc::outp(kCom2 + kIer, 0x09);
    pc::outp(0x21, pc::inp(0x21) & ~0x08);
}

TEST_F(Hardware, InterruptsReachTheirHandlerThroughThePic) {
    open_irq3(com2_handler);
    line_->send("a");
    pc::delay_ms(2);
    ASSERT_EQ(g_calls, std::vector<std::string>{"com2 if=0"}) << "handler runs with IF clear";
    EXPECT_TRUE(pc::interrupts_enabled()) << "and IF is set again after it";

    // Masked at the controller: the request waits for the unmask.
    pc::outp(0x21, pc::inp(0x21) | 0x08);
    line_->set_dcd(false);
    pc::delay_ms(2);
    EXPECT_EQ(g_calls.size(), 1u);
    pc::outp(0x21, pc::inp(0x21) & ~0x08);
    EXPECT_EQ(g_calls.size(), 2u) << "fires at the unmask";

    // Held off by the interrupt flag until enable().
    pc::disable();
    line_->set_dcd(true);
    pc::delay_ms(2);
    EXPECT_EQ(g_calls.size(), 2u);
    pc::enable();
    EXPECT_EQ(g_calls.size(), 3u) << "fires at enable";

    // OUT2 clear: the UART's interrupt never reaches the controller.
    pc::outp(kCom2 + kMcr, 0x03);
    line_->send("b");
    pc::delay_ms(2);
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(Hardware, AnIrqInServiceBlocksItselfUntilItsEoi) {
    pc::set_intvec(0x0B, com4_handler_without_eoi);  // COM4 is on IRQ 3 too
    pc::outp(0x2E8 + kMcr, 0x0B);
    pc::outp(0x2E8 + kIer, 0x01);
    pc::outp(0x21, pc::inp(0x21) & ~0x08);
    sim::SimLine* com4 = sim::sim_line(4);
    com4->send("1");
    pc::delay_ms(2);
    com4->send("2");
    pc::delay_ms(10);
    EXPECT_EQ(g_calls.size(), 1u) << "no end-of-interrupt: IRQ 3 stays in service";
    pc::outp(0x20, 0x0B);  // OCW3: read the in-service register
    EXPECT_EQ(pc::inp(0x20), 0x08);
    pc::outp(0x20, 0x0A);
    EXPECT_EQ(pc::inp(0x20) & 0x08, 0x08) << "the second byte's request is pending";
    pc::outp(0x20, 0x20);
    EXPECT_EQ(g_calls.size(), 2u) << "delivered after the end-of-interrupt";
    pc::outp(0x20, 0x63);  // specific EOI for IRQ 3
    pc::outp(0x20, 0x0B);
    EXPECT_EQ(pc::inp(0x20), 0x00);
}

TEST_F(Hardware, VectorTable) {
    const pc::InterruptHandler bios = pc::get_intvec(0x0B);
    ASSERT_NE(bios, nullptr);
    EXPECT_EQ(pc::get_intvec(0x0C), bios) << "every IRQ vector holds the BIOS's handler";
    pc::set_intvec(0x0B, com2_handler);
    EXPECT_EQ(pc::get_intvec(0x0B), com2_handler);
    EXPECT_EQ(pc::get_intvec(0x0C), bios);

    // The BIOS handler ends the interrupt, so an IRQ opened without a driver does no harm.
    pc::set_intvec(0x0B, bios);
    open_irq3(bios);
    line_->send("x");
    pc::delay_ms(2);
    pc::outp(0x20, 0x0B);
    EXPECT_EQ(pc::inp(0x20), 0x00) << "nothing left in service";
}

TEST_F(Hardware, IdleWakesOnLineEvents) {
    const struct {
        const char* what;
        void (*act)(sim::SimLine*);
    } cases[] = {
        {"byte received", [](sim::SimLine* l) { l->send("k"); }},
        {"carrier lost", [](sim::SimLine* l) { l->set_dcd(false); }},
        {"byte sent", [](sim::SimLine*) { pc::outp(kCom2, 'z'); }},
    };
    for (const auto& c : cases) {
        pc::delay_ms(1000);  // on the DOS clock's second: idle would sleep a whole one
        const pc::Micros start = pc::now_us();
        c.act(line_);
        pc::idle_ms(1);
        EXPECT_LT(pc::now_us() - start, 5000) << c.what << ": woke at once, not at the second";
        pc::inp(kCom2 + kRbr);
        pc::inp(kCom2 + kMsr);
    }
}

}  // namespace
