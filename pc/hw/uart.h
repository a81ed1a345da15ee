// The 8250 UART model: the registers a driver relies on, characters paced at the
// programmed rate and frame (a start bit, the data, parity and stop bits: 10 bits for 8N1)
// in both directions, and the IRQ output through OUT2 to the interrupt controller. No FIFO.
//
// The UART is the machine's device for its port: it services its line and itself, takes
// the next received byte only when the receive buffer is free (so no byte is lost inside
// the model), and tells the machine (note_event) when a byte is received, when a byte has
// finished sending and when the modem status changes.
//
// A line that sends at its own rate gets each byte as its shift starts; while machine time
// runs ahead of real time (scheduler.h), the bytes whose shift has started are held back and
// handed to the line together when the machine hands over output, in their order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/clock/clock.h"
#include "pc/devices/devices.h"
#include "pc/hw/uart_registers.h"
#include "pc/line/line.h"

namespace pc::hw {

class Uart : public Device {
public:
    // The UART's state at power-up: what the program before us left in it.
    struct PowerUp {
        std::uint16_t divisor = 3;
        std::uint8_t lcr = 0x03;  // 8 data bits, no parity, 1 stop bit
        std::uint8_t mcr = uart::kMcrDtr | uart::kMcrRts | uart::kMcrOut2;
    };

    Uart(int irq, int source, std::unique_ptr<line::Line> line, const PowerUp& state);
    ~Uart() override;

    std::uint8_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint8_t value);

    line::Line& line() { return *line_; }
    // Whether the line has shown DCD at any time since the UART was wired to it.
    bool carrier_seen() const { return carrier_seen_; }

    int wait_fd() const override { return line_->wait_fd(); }
    short wait_events() const override { return line_->wait_events(); }
    int helper_fd() const override { return line_->helper_fd(); }
    void helper_ready(Micros now) override;
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    void hand_over_output() override;
    void shutdown() override;

private:
    void step(Micros now);
    void start_sending(Micros start);
    void send_to_line(std::uint8_t byte, Micros start);
    void update_modem_status();
    void update_line_outputs();
    void update_format();
    void update_irq();
    std::uint8_t pending_interrupt() const;
    Micros char_time() const;
    bool loopback() const { return (mcr_ & uart::kMcrLoopback) != 0; }

    int irq_;
    int source_;
    std::unique_ptr<line::Line> line_;

    std::uint8_t rbr_ = 0;
    bool data_ready_ = false;
    std::uint8_t thr_ = 0;
    bool thr_full_ = false;
    std::uint8_t tsr_ = 0;
    bool sending_ = false;
    bool sent_early_ = false;  // the line has (or is held to get) the byte shifting out
    std::string held_;         // bytes whose shift started while the machine ran ahead
    Micros send_done_at_ = kNever;
    Micros receive_ready_at_ = 0;
    Micros line_bytes_came_at_ = kNever;  // when the bytes waiting on the line came, if earlier
    bool thre_pending_ = false;
    std::uint8_t loop_byte_ = 0;  // loopback: the byte on its way back to RBR
    bool loop_full_ = false;

    std::uint8_t ier_ = 0;
    std::uint8_t lcr_;
    std::uint8_t mcr_;
    std::uint8_t msr_ = 0;
    std::uint8_t scratch_ = 0;
    std::uint16_t divisor_;

    bool line_dtr_ = false;
    bool line_rts_ = false;
    unsigned line_rate_ = 0;
    line::Frame line_frame_;
    bool irq_out_ = false;
    bool carrier_seen_ = false;
};

}  // namespace pc::hw
