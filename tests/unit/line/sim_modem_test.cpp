// The modem model hosted by the sim line, driven from the UART's side through the serial
// driver as the door's dialer drives it, on the virtual clock: a hang-up by DTR, the
// off-hook and init commands, a dial answered after its ring time, a silent modem, a DTR
// drop that ends a call.
#include <gtest/gtest.h>

#include <string>

#include "pc/clock/clock.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "sim/sim_line.h"

namespace {

using namespace serial;

class SimModem : public ::testing::Test {
protected:
    void boot(sim::CallScript call) {
        com_remove();
        sim::wire_sim_line(2, std::move(call));
        pc::Settings s;
        s.virtual_clock = true;
        pc::boot(s);
        InstallResult result{99};
        com_install(2, result);
        ASSERT_EQ(result, InstallResult::installed);
        com_set_baud(2400);
        com_set_format(FrameKind::data8_no_parity, 1);
    }
    void TearDown() override { com_remove(); }

    // Sends a command line as the dialer does: the text, then CR.
    void command(const std::string& text) {
        com_write_string(text);
        com_write('\r');
    }
    // Reads until text has arrived or ms have passed; what came, and in *at the machine
    // time its last byte came.
    std::string read_until(const std::string& text, unsigned ms, pc::Micros* at = nullptr) {
        std::string got;
        const pc::Micros end = pc::now_us() + pc::Micros{ms} * 1000;
        while (got.find(text) == std::string::npos && pc::now_us() < end) {
            if (com_rx_waiting()) {
                got.push_back(static_cast<char>(com_read()));
                if (at != nullptr) *at = pc::now_us();
            } else {
                pc::idle_ms(1);
            }
        }
        return got;
    }
    // The machine time at which the carrier next changes to `up`, waiting at most ms.
    pc::Micros carrier_becomes(bool up, unsigned ms) {
        const pc::Micros end = pc::now_us() + pc::Micros{ms} * 1000;
        while (com_carrier_present() != up && pc::now_us() < end) pc::idle_ms(1);
        return com_carrier_present() == up ? pc::now_us() : -1;
    }
    // Drops DTR for the dialer's 500 ms and raises it again: the modem hangs up.
    void busy_out() {
        com_dtr_off();
        pc::delay_ms(500);
        com_dtr_on();
        pc::delay_ms(500);
    }

    static constexpr pc::Micros kChar = 4167;  // 10 bits at 2400 bit/s
};

TEST_F(SimModem, ACallbackDialIsAnsweredAfterItsRingTimeInVirtualTime) {
    sim::CallScript call;
    call.dial("123-4567", {"CONNECT 2400"}).dial_delay(3000);
    boot(std::move(call));
    EXPECT_TRUE(com_carrier_present()) << "the call starts on line";

    com_dtr_off();
    const pc::Micros dropped = pc::now_us();
    EXPECT_EQ(carrier_becomes(false, 10), dropped) << "DTR down: the modem hangs up at once";
    pc::delay_ms(500);
    com_dtr_on();
    pc::delay_ms(500);

    const pc::Micros sent = pc::now_us();
    command("ATH1");
    pc::Micros at = 0;
    EXPECT_EQ(read_until("OK\r\n", 1000, &at), "ATH1\r\r\nOK\r\n") << "echo, then the result";
    // Five characters out; the echo of the last and the result's six follow it.
    EXPECT_GE(at - sent, 11 * kChar);
    EXPECT_LE(at - sent, 12 * kChar);

    command("ATM1X4V1S0=0H0");
    EXPECT_EQ(read_until("OK\r\n", 1000), "ATM1X4V1S0=0H0\r\r\nOK\r\n");

    com_write_string("ATDT123-4567");
    com_write('\r');
    com_write('\n');
    const std::string echo = read_until("\r\n", 200);
    EXPECT_EQ(echo, "ATDT123-4567\r\n") << "the dial's echo, and no result yet";
    const pc::Micros dialed = pc::now_us();
    EXPECT_FALSE(com_carrier_present());
    const pc::Micros up = carrier_becomes(true, 10'000);
    ASSERT_GT(up, 0) << "no carrier after the dial";
    EXPECT_GE(up - dialed, 3'000'000 - 2 * kChar) << "the ring time";
    EXPECT_LE(up - dialed, 3'000'000);
    EXPECT_EQ(read_until("CONNECT 2400\r\n", 100, &at), "\r\nCONNECT 2400\r\n");
    EXPECT_EQ(at - up, 15 * kChar) << "the result follows the carrier at the line rate";
    EXPECT_TRUE(sim::sim_line(2)->modem().online());
}

TEST_F(SimModem, ASilentModemAnswersNothing) {
    sim::CallScript call;
    call.silent().dial("123-4567", {"CONNECT 2400"}).dial_delay(1000);
    boot(std::move(call));
    busy_out();
    EXPECT_FALSE(com_carrier_present()) << "DTR still hangs it up";
    command("ATH1");
    command("ATM1X4V1S0=0H0");
    command("ATDT123-4567");
    EXPECT_EQ(read_until("never", 60'000), "") << "no echo, no result, a minute long";
    EXPECT_FALSE(com_carrier_present());
}

TEST_F(SimModem, DtrDroppedEndsTheCallAndCancelsADial) {
    sim::CallScript call;
    call.dial("1234567", {"CONNECT 2400"}).dial("7654321", {"CONNECT 9600"}).dial_delay(2000);
    boot(std::move(call));
    busy_out();
    command("ATDT1234567");
    ASSERT_GT(carrier_becomes(true, 5000), 0);
    com_dtr_off();
    const pc::Micros dropped = pc::now_us();
    EXPECT_EQ(carrier_becomes(false, 10), dropped) << "the carrier drops with DTR";
    pc::delay_ms(500);
    com_dtr_on();

    command("ATDT7654321");
    pc::delay_ms(1000);
    com_dtr_off();  // half-way through the ring time
    pc::delay_ms(500);
    com_dtr_on();
    com_clear_rx();
    EXPECT_EQ(read_until("CONNECT", 5000), "") << "the dial was cancelled";
    EXPECT_FALSE(com_carrier_present());
}

}  // namespace
