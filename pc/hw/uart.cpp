#include "pc/hw/uart.h"

#include <algorithm>

#include "pc/hw/pic.h"

namespace pc::hw {

namespace {

constexpr std::uint8_t kIirNone = 0x01;
constexpr std::uint8_t kIirModemStatus = 0x00;
constexpr std::uint8_t kIirTransmit = 0x02;
constexpr std::uint8_t kIirReceive = 0x04;

constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;

std::uint8_t status_bits(const line::ModemLines& m) {
    return static_cast<std::uint8_t>((m.cts ? 0x10 : 0) | (m.dsr ? 0x20 : 0) | (m.ri ? 0x40 : 0) |
                                     (m.dcd ? 0x80 : 0));
}

// A schedule that runs on from its last point while the machine keeps up, so a late
// service does not slow the line down; after a pause it starts again from now.
Micros paced_start(Micros scheduled, Micros now, Micros char_time) {
    return now - scheduled < char_time ? scheduled : now;
}

}  // namespace

Uart::Uart(int irq, int source, std::unique_ptr<line::Line> line, const PowerUp& state)
    : irq_(irq),
      source_(source),
      line_(std::move(line)),
      lcr_(state.lcr),
      mcr_(state.mcr),
      divisor_(state.divisor) {
    update_line_outputs();
    update_format();
    msr_ = status_bits(line_->modem_lines());
}

Uart::~Uart() { pic_set_line(irq_, source_, false); }

Micros Uart::char_time() const {
    const Micros divisor = divisor_ == 0 ? 65536 : divisor_;
    return (divisor * 10'000'000 + 57'600) / 115'200;
}

std::uint8_t Uart::read(std::uint16_t offset) {
    std::uint8_t value = 0xFF;
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (offset) {
        case kRbrThr:
            if (dlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
            value = rbr_;
            data_ready_ = false;
            break;
        case kIer: return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
        case kIir:
            value = pending_interrupt();
            if (value == kIirTransmit) thre_pending_ = false;  // reading IIR acknowledges it
            break;
        case kLcr: return lcr_;
        case kMcr: return mcr_;
        case kLsr:
            return static_cast<std::uint8_t>((data_ready_ ? 0x01 : 0) | (!thr_full_ ? 0x20 : 0) |
                                             (!thr_full_ && !sending_ ? 0x40 : 0));
        case kMsr:
            value = msr_;
            msr_ &= 0xF0;  // reading clears the delta bits
            break;
        case kScratch: return scratch_;
    }
    update_irq();
    return value;
}

void Uart::write(std::uint16_t offset, std::uint8_t value) {
    const bool dlab = (lcr_ & kLcrDlab) != 0;
    switch (offset) {
        case kRbrThr:
            if (dlab) {
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
                break;
            }
            thr_ = value;
            thr_full_ = true;
            thre_pending_ = false;
            if (!sending_) start_sending(now_us());
            break;
        case kIer:
            if (dlab) {
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
                break;
            }
            ier_ = value & 0x0F;
            if ((ier_ & 0x02) != 0 && !thr_full_) thre_pending_ = true;
            break;
        case kLcr:
            lcr_ = value;
            update_format();
            break;
        case kMcr:
            mcr_ = value & 0x1F;
            update_line_outputs();
            update_modem_status();
            break;
        case kScratch: scratch_ = value; break;
        default:  // IIR (no FIFO control on an 8250), LSR and MSR ignore writes
            break;
    }
    update_irq();
}

void Uart::start_sending(Micros start) {
    tsr_ = thr_;
    thr_full_ = false;
    sending_ = true;
    thre_pending_ = true;
    send_done_at_ = start + char_time();
}

Micros Uart::next_due() const {
    Micros due = line_->next_due();
    if (sending_) due = std::min(due, send_done_at_);
    const bool byte_there = loopback() ? loop_full_ : line_->byte_waiting();
    if (!data_ready_ && byte_there) due = std::min(due, receive_ready_at_);
    return due;
}

void Uart::service(Micros now, bool readable) {
    line_->service(now, readable);
    step(now);
}

void Uart::shutdown() {
    // The chip goes on shifting out what it holds after the program has gone.
    if (!loopback()) {
        if (sending_) line_->write_byte(tsr_);
        if (thr_full_) line_->write_byte(thr_);
    }
    sending_ = thr_full_ = false;
    line_->close();
}

void Uart::step(Micros now) {
    if (sending_ && now >= send_done_at_) {
        if (loopback()) {
            loop_byte_ = tsr_;
            loop_full_ = true;
        } else {
            line_->write_byte(tsr_);
        }
        sending_ = false;
        note_event();
        if (thr_full_) start_sending(paced_start(send_done_at_, now, char_time()));
    }
    const bool byte_there = loopback() ? loop_full_ : line_->byte_waiting();
    if (!data_ready_ && byte_there && now >= receive_ready_at_) {
        if (loopback()) {
            rbr_ = loop_byte_;
            loop_full_ = false;
        } else {
            rbr_ = line_->read_byte();
        }
        data_ready_ = true;
        receive_ready_at_ = paced_start(receive_ready_at_, now, char_time()) + char_time();
        note_event();
    }
    update_modem_status();
    update_irq();
}

void Uart::update_modem_status() {
    line::ModemLines m;
    if (loopback()) {
        m = {(mcr_ & kMcrOut2) != 0, (mcr_ & kMcrRts) != 0, (mcr_ & kMcrDtr) != 0,
             (mcr_ & kMcrOut1) != 0};
    } else {
        m = line_->modem_lines();
    }
    const std::uint8_t now_bits = status_bits(m);
    const std::uint8_t old_bits = msr_ & 0xF0;
    if (now_bits == old_bits) return;
    const std::uint8_t changed = now_bits ^ old_bits;
    std::uint8_t deltas = msr_ & 0x0F;
    if ((changed & 0x10) != 0) deltas |= 0x01;
    if ((changed & 0x20) != 0) deltas |= 0x02;
    if ((changed & 0x40) != 0 && (now_bits & 0x40) == 0) deltas |= 0x04;  // RI trailing edge
    if ((changed & 0x80) != 0) deltas |= 0x08;
    msr_ = static_cast<std::uint8_t>(now_bits | deltas);
    note_event();
}

void Uart::update_line_outputs() {
    const bool dtr = (mcr_ & kMcrDtr) != 0 && !loopback();
    const bool rts = (mcr_ & kMcrRts) != 0 && !loopback();
    if (dtr == line_dtr_ && rts == line_rts_) return;
    line_dtr_ = dtr;
    line_rts_ = rts;
    line_->set_dtr_rts(dtr, rts);
}

void Uart::update_format() {
    if ((lcr_ & kLcrDlab) != 0 || divisor_ == 0) return;
    const unsigned rate = 115'200u / divisor_;
    line::Frame frame;
    frame.data_bits = 5 + (lcr_ & 0x03);
    frame.stop_bits = (lcr_ & 0x04) != 0 ? 2 : 1;
    if ((lcr_ & 0x08) == 0)
        frame.parity = line::Parity::none;
    else if ((lcr_ & 0x20) != 0)
        frame.parity = (lcr_ & 0x10) != 0 ? line::Parity::space : line::Parity::mark;
    else
        frame.parity = (lcr_ & 0x10) != 0 ? line::Parity::even : line::Parity::odd;
    if (rate == line_rate_ && frame == line_frame_) return;
    line_rate_ = rate;
    line_frame_ = frame;
    line_->set_format(rate, frame);
}

std::uint8_t Uart::pending_interrupt() const {
    if ((ier_ & 0x01) != 0 && data_ready_) return kIirReceive;
    if ((ier_ & 0x02) != 0 && thre_pending_) return kIirTransmit;
    if ((ier_ & 0x08) != 0 && (msr_ & 0x0F) != 0) return kIirModemStatus;
    return kIirNone;
}

void Uart::update_irq() {
    const bool level = pending_interrupt() != kIirNone && (mcr_ & kMcrOut2) != 0;
    if (level == irq_out_) return;
    irq_out_ = level;
    pic_set_line(irq_, source_, level);
}

}  // namespace pc::hw
