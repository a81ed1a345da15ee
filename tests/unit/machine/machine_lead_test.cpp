// Machine time running ahead of real time while the door only writes, under the virtual
// clock: the design's waits keep their length in machine time, a port that sends at its own
// rate gets the bytes together and never later than without the lead, and every look at
// input lets real time catch up first.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/console_output.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/devices/devices.h"
#include "pc/hw/uart.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"

namespace {

using pc::Micros;
constexpr Micros kMs = 1000;

// A real port in the virtual clock's real time: it sends at its own rate, records each
// hand-over with the real time it came at, and gets each of the caller's bytes at the real
// time the caller typed it. Its descriptor always polls ready, so the machine reads it
// whenever it polls, as it reads a port whose bytes have come; a byte typed while machine
// time runs ahead shows from that poll on, as on a real port.
class RealTimePort : public pc::line::Line {
public:
    struct HandOver {
        Micros real_us;
        std::string bytes;
    };
    struct Typed {
        Micros real_us;
        char byte;
    };

    RealTimePort() : ready_fd_(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~RealTimePort() override { ::close(ready_fd_); }

    void type_at(Micros real_us, char byte) { typed_.push_back({real_us, byte}); }
    const std::vector<HandOver>& hand_overs() const { return hand_overs_; }
    std::string sent() const {
        std::string all;
        for (const HandOver& h : hand_overs_) all += h.bytes;
        return all;
    }

    void write_byte(std::uint8_t byte) override { write_bytes(std::string(1, char(byte))); }
    void write_bytes(std::string_view bytes) override {
        hand_overs_.push_back({pc::clock::real_time_us(), std::string(bytes)});
    }
    bool paces_itself() const override { return true; }
    bool byte_waiting() const override { return !queue_.empty(); }
    std::uint8_t read_byte() override {
        const auto b = static_cast<std::uint8_t>(queue_.front());
        queue_.erase(0, 1);
        return b;
    }
    void set_dtr_rts(bool, bool) override {}
    pc::line::ModemLines modem_lines() const override { return {true, true, true, false}; }
    void set_format(unsigned, const pc::line::Frame&) override {}
    int wait_fd() const override { return ready_fd_; }
    // The next byte's moment, while machine time has not passed it (a wait steps there, and
    // an idle wait wakes for it), or once real time has; a byte typed while machine time is
    // ahead waits for a poll.
    Micros next_due() const override {
        if (next_typed_ == typed_.size()) return pc::kNever;
        const Micros at = typed_[next_typed_].real_us;
        return at > pc::now_us() || at <= pc::clock::real_time_us() ? at : pc::kNever;
    }
    void service(Micros, bool) override {
        while (next_typed_ < typed_.size() &&
               typed_[next_typed_].real_us <= pc::clock::real_time_us())
            queue_ += typed_[next_typed_++].byte;
    }

private:
    int ready_fd_;
    std::vector<HandOver> hand_overs_;
    std::vector<Typed> typed_;
    std::size_t next_typed_ = 0;
    std::string queue_;
};

// Machine time and real time as a device sees them at each of its services, every 100 µs
// of machine time, for as long as it lives.
class TimeSampler : public pc::Device {
public:
    struct Sample {
        Micros machine_us;
        Micros real_us;
    };
    TimeSampler() { pc::attach_device(this); }
    ~TimeSampler() override { pc::detach_device(this); }
    TimeSampler(const TimeSampler&) = delete;
    TimeSampler& operator=(const TimeSampler&) = delete;
    Micros next_due() const override { return next_; }
    void service(Micros now, bool) override {
        if (now < next_) return;
        samples_.push_back({pc::now_us(), pc::clock::real_time_us()});
        next_ = now + 100;
    }
    const std::vector<Sample>& samples() const { return samples_; }

private:
    Micros next_ = 0;
    std::vector<Sample> samples_;
};

class MachineLead : public ::testing::Test {
protected:
    void SetUp() override {
        serial::com_remove();
        session::reset();
        pc::line::plug_line(2, [this] {
            auto port = std::make_unique<RealTimePort>();
            port_ = port.get();
            return std::unique_ptr<pc::line::Line>(std::move(port));
        });
        pc::Settings s;
        s.virtual_clock = true;
        pc::boot(s);
        serial::InstallResult result{99};
        serial::com_install(2, result);
        ASSERT_EQ(result, serial::InstallResult::installed);
        serial::com_set_baud(115200);
        serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
        pc::crt::window(1, 3, 80, 23);
        auto& run = session::run;
        run.config = records::ConfigRecord::defaults();
        run.time_left_minutes = 45;
        run.com_port = 2;
        run.inactivity_limit = 180;
        run.page_pause_off = true;
        run.door_start_time = run.last_activity = console::now_seconds();
        pc::delay_ms(10);  // the set-up's bytes are out; machine and real time are level
        start_ = pc::now_us();
        ASSERT_EQ(pc::clock::real_time_us(), start_);
    }
    void TearDown() override { serial::com_remove(); }

    // The real time each sent byte was handed to the port at, in order.
    std::vector<Micros> byte_times() const {
        std::vector<Micros> times;
        for (const auto& h : port_->hand_overs())
            times.insert(times.end(), h.bytes.size(), h.real_us);
        return times;
    }
    Micros lead() const { return pc::now_us() - pc::clock::real_time_us(); }

    RealTimePort* port_ = nullptr;
    Micros start_ = 0;
};

// 100 characters, a millisecond before each: 100 ms of machine time as the design has it,
// the machine at most 10 ms ahead of real time and never going back, and the port given the
// bytes about ten at a time, each no later than the moment its shift starts without the lead
// (its millisecond over) and no sooner than the bound before it.
TEST_F(MachineLead, PrintingRunsAheadWithinTheBoundAndHandsTheBytesOverTogether) {
    TimeSampler sampler;
    const std::string text =
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor "
        "jugs! 0123456789ABCD";
    ASSERT_EQ(text.size(), 100u);
    console::send_string(text);
    EXPECT_EQ(pc::now_us() - start_, 100 * kMs) << "the design's waits, exactly";
    EXPECT_GT(lead(), 0) << "the last characters are ahead of real time";
    pc::before_input();

    EXPECT_EQ(port_->sent(), text) << "whole, in order";
    const std::vector<Micros> times = byte_times();
    for (std::size_t k = 0; k < times.size(); ++k) {
        const Micros without_lead = start_ + static_cast<Micros>(k + 1) * kMs;
        EXPECT_LE(times[k], without_lead) << "byte " << k;
        EXPECT_GE(times[k], without_lead - pc::scheduler::kMaxLeadUs) << "byte " << k;
    }
    EXPECT_GE(port_->hand_overs().size(), 10u);
    EXPECT_LE(port_->hand_overs().size(), 11u) << "about ten bytes a hand-over";

    ASSERT_FALSE(sampler.samples().empty());
    Micros last_machine = 0;
    for (const auto& s : sampler.samples()) {
        EXPECT_GE(s.machine_us, last_machine) << "machine time never goes back";
        EXPECT_GE(s.machine_us - s.real_us, 0);
        EXPECT_LE(s.machine_us - s.real_us, pc::scheduler::kMaxLeadUs);
        last_machine = s.machine_us;
    }
}

// Each look at input, after a few characters have put the machine ahead: the characters
// are handed over, real time has caught up, and machine time stands where the design's
// waits put it (a look that waits goes on from there).
TEST_F(MachineLead, EveryLookAtInputLetsRealTimeCatchUpFirst) {
    struct Case {
        const char* look;
        void (*run)();
        Micros waits_us;  // machine time the look itself waits
    };
    const Case cases[] = {
        {"a byte poll", [] { (void)serial::com_rx_waiting(); }, 0},
        {"the carrier test", [] { (void)serial::com_carrier_present(); }, 0},
        {"emptying the receive ring", [] { serial::com_clear_rx(); }, 0},
        {"a key poll", [] { (void)pc::crt::key_pressed(); }, 0},
        {"a timed wait", [] { pc::delay_ms(3); }, 3 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        const std::size_t sent_before = port_->sent().size();
        console::send_string("12345");
        const Micros machine = pc::now_us();
        ASSERT_GT(lead(), 0);
        ASSERT_EQ(port_->sent().size(), sent_before) << "held while ahead";
        c.run();
        EXPECT_EQ(lead(), 0);
        EXPECT_EQ(pc::now_us(), machine + c.waits_us);
        EXPECT_EQ(port_->sent().size(), sent_before + 5);
    }
    console::send_string("12345");
    pc::idle_ms(1);
    EXPECT_EQ(lead(), 0) << "the idle wait";
    EXPECT_EQ(port_->sent().size(), 30u);
}

// The caller types while the prompt goes out; asking the question empties the receive
// ring, and what came before that moment in machine time goes with it, though real time had
// not reached it when the machine ran ahead.
TEST_F(MachineLead, TypeAheadInTheLeadIsClearedWithTheRest) {
    port_->type_at(start_ + 6 * kMs, 'y');
    port_->type_at(start_ + 20 * kMs, 'n');
    console::send_string("Continue");
    ASSERT_EQ(pc::now_us(), start_ + 8 * kMs);
    ASSERT_LT(pc::clock::real_time_us(), start_ + 6 * kMs) << "the key not seen yet";
    serial::com_clear_rx();
    EXPECT_FALSE(serial::com_rx_waiting()) << "nothing typed ahead survives the clear";
    pc::delay_ms(5);
    EXPECT_FALSE(serial::com_rx_waiting());
    pc::delay_ms(10);
    ASSERT_TRUE(serial::com_rx_waiting()) << "a key typed after the clear is heard";
    EXPECT_EQ(serial::com_read(), 'n');
}

// Two keys that came in two reads of the port while machine time was ahead (the machine
// wakes for each while real time catches up): each enters the receive buffer at its pace
// from when it came, so both are in by the time real time has caught up, as they would be
// had the machine kept level.
TEST(MachineLeadUart, BytesThatCameWhileAheadEnterAtTheirPaceFromWhenTheyCame) {
    pc::Settings s;
    s.virtual_clock = true;
    pc::boot(s);
    auto owned = std::make_unique<RealTimePort>();
    RealTimePort& port = *owned;
    pc::hw::Uart uart(3, 1, std::move(owned), {1, 0x03, 0x0B});  // 115200 bit/s
    port.type_at(2 * kMs, 'x');
    port.type_at(5 * kMs, 'y');
    pc::clock::run_ahead_to(8 * kMs);
    pc::clock::run_virtual_time_to(2 * kMs);
    uart.service(pc::now_us(), true);
    ASSERT_EQ(uart.read(5) & 0x01, 0x01);
    EXPECT_EQ(uart.read(0), 'x');
    pc::clock::run_virtual_time_to(5 * kMs);
    uart.service(pc::now_us(), true);
    ASSERT_EQ(pc::now_us(), 8 * kMs) << "machine time has not moved";
    EXPECT_EQ(uart.read(5) & 0x01, 0x01) << "y is in already";
    EXPECT_EQ(uart.read(0), 'y');
}

// A modem answer that arrives a byte every 8 ms while the machine is ahead, read as the
// dialer reads a burst (a byte, then a wait a little longer than a character): whole.
TEST_F(MachineLead, AModemAnswerIsReadWhole) {
    const std::string answer = "CONNECT 2400\r\n";
    for (std::size_t i = 0; i < answer.size(); ++i)
        port_->type_at(start_ + 4 * kMs + static_cast<Micros>(i) * 8 * kMs, answer[i]);
    console::send_string("ATDT5551234\r");
    while (!serial::com_rx_waiting()) pc::idle_ms(1);
    std::string burst;
    while (serial::com_rx_waiting()) {
        burst += static_cast<char>(serial::com_read());
        pc::delay_ms(10);
    }
    EXPECT_EQ(burst, answer);
}

// The reaction to the caller's key: the echo reaches the port no later than it would
// without the lead, for a key typed ahead while the prompt went out and for one typed at
// the idle prompt. Without the lead the door sees a typed-ahead key when the prompt is out
// in real time; then get_char's pass and the echo's millisecond follow.
TEST_F(MachineLead, AKeysEchoComesNoLaterThanWithoutTheLead) {
    struct Case {
        const char* when;
        Micros typed_after_us;
    };
    const std::string prompt = "Enter Your Phone Number : ";
    for (const Case& c : {Case{"typed ahead", 5 * kMs}, Case{"at the idle prompt", 400 * kMs}}) {
        SCOPED_TRACE(c.when);
        const Micros start = pc::now_us();
        const Micros typed = start + c.typed_after_us;
        port_->type_at(typed, '5');
        console::send_string(prompt);
        const Micros prompt_out = start + static_cast<Micros>(prompt.size()) * kMs;
        const std::uint8_t key = console::get_char();
        console::send_char(key);
        (void)console::input_ready();  // the next pass of the input loop
        ASSERT_EQ(key, '5');
        ASSERT_EQ(port_->sent().back(), '5') << "the echo is out";
        const Micros seen = std::max(typed, prompt_out);
        EXPECT_LE(byte_times().back(), seen + 2 * kMs);
    }
}

}  // namespace
