#include "pc/hw/uart.h"

#include <algorithm>

#include "pc/interrupts/pic.h"
#include "pc/scheduler/scheduler.h"

namespace pc::hw {

using namespace uart;

namespace {

std::uint8_t status_bits(const line::ModemLines& m) {
    return static_cast<std::uint8_t>((m.cts ? kMsrCts : 0) | (m.dsr ? kMsrDsr : 0) |
                                     (m.ri ? kMsrRi : 0) | (m.dcd ? kMsrDcd : 0));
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
    const line::ModemLines lines = line_->modem_lines();
    carrier_seen_ = lines.dcd;
    msr_ = status_bits(lines);
}

Uart::~Uart() { interrupts::pic_set_line(irq_, source_, false); }

// One character on the wire: a start bit, the data bits, the parity bit and the stop bits
// the line control register selects (10 bits for 8N1), at the divisor's rate.
Micros Uart::char_time() const {
    const Micros divisor = divisor_ == 0 ? 65536 : divisor_;
    const Micros bits = 1 + 5 + (lcr_ & kLcrWordLengthMask) + ((lcr_ & kLcrParityEnable) ? 1 : 0) +
                        ((lcr_ & kLcrTwoStopBits) ? 2 : 1);
    return (divisor * bits * 1'000'000 + kClockRate / 2) / kClockRate;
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
            if (value == kIirTransmitEmpty) thre_pending_ = false;  // reading IIR acknowledges it
            break;
        case kLcr: return lcr_;
        case kMcr: return mcr_;
        case kLsr: {
            const bool shifting = sending_ && (!sent_early_ || now_us() < send_done_at_);
            return static_cast<std::uint8_t>((data_ready_ ? kLsrDataReady : 0) |
                                             (!thr_full_ ? kLsrThrEmpty : 0) |
                                             (!thr_full_ && !shifting ? kLsrTransmitterEmpty : 0));
        }
        case kMsr:
            value = msr_;
            msr_ &= ~kMsrDeltaMask;  // reading clears the delta bits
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
            if ((ier_ & kIerTransmitEmpty) != 0 && !thr_full_) thre_pending_ = true;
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
    sent_early_ = !loopback() && line_->paces_itself();
    if (sent_early_) send_to_line(tsr_, start);
}

// A byte for a line that sends at its own rate, as its shift starts: held back while the
// machine runs ahead of real time (and behind bytes held before it), else handed on.
void Uart::send_to_line(std::uint8_t byte, Micros start) {
    if (held_.empty() && !scheduler::running_ahead()) {
        line_->write_byte(byte);
        return;
    }
    if (held_.empty()) scheduler::hold_output(start);
    held_ += static_cast<char>(byte);
}

void Uart::hand_over_output() {
    if (held_.empty()) return;
    line_->write_bytes(held_);
    held_.clear();
}

Micros Uart::next_due() const {
    Micros due = line_->next_due();
    // The end of a shift whose byte the line already has changes nothing but the
    // transmitter-empty bit, which a read works out from the clock: no wake-up for it.
    if (sending_ && (!sent_early_ || thr_full_)) due = std::min(due, send_done_at_);
    const bool byte_there = loopback() ? loop_full_ : line_->byte_waiting();
    if (!data_ready_ && byte_there) due = std::min(due, receive_ready_at_);
    return due;
}

void Uart::service(Micros now, bool readable) {
    const bool waiting = line_->byte_waiting();
    line_->service(now, readable);
    // Bytes a read of the line's descriptor brought while machine time was ahead came at
    // that read's real time: their pace into RBR runs from there, as it would have had the
    // machine kept level.
    if (readable && !waiting && line_->byte_waiting())
        line_bytes_came_at_ = std::min(now, clock::real_time_us());
    step(now);
}

void Uart::helper_ready(Micros now) {
    line_->helper_ready(now);
    step(now);
}

void Uart::shutdown() {
    // The chip goes on shifting out what it holds after the program has gone.
    hand_over_output();
    if (!loopback()) {
        if (sending_ && !sent_early_) line_->write_byte(tsr_);
        if (thr_full_) line_->write_byte(thr_);
    }
    sending_ = thr_full_ = false;
    line_->close();
}

void Uart::step(Micros now) {
    if (sending_ && now >= send_done_at_) {
        if (sent_early_) {
            // the line has had the byte since the shift began
        } else if (loopback()) {
            loop_byte_ = tsr_;
            loop_full_ = true;
        } else {
            line_->write_byte(tsr_);
        }
        sending_ = false;
        sent_early_ = false;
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
        const Micros came = loopback() ? now : std::min(now, line_bytes_came_at_);
        if (!loopback() && !line_->byte_waiting()) line_bytes_came_at_ = kNever;
        data_ready_ = true;
        receive_ready_at_ = paced_start(receive_ready_at_, came, char_time()) + char_time();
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
        if (m.dcd) carrier_seen_ = true;
    }
    const std::uint8_t now_bits = status_bits(m);
    const std::uint8_t old_bits = msr_ & ~kMsrDeltaMask;
    if (now_bits == old_bits) return;
    const std::uint8_t changed = now_bits ^ old_bits;
    std::uint8_t deltas = msr_ & kMsrDeltaMask;
    if ((changed & kMsrCts) != 0) deltas |= kMsrDeltaCts;
    if ((changed & kMsrDsr) != 0) deltas |= kMsrDeltaDsr;
    if ((changed & kMsrRi) != 0 && (now_bits & kMsrRi) == 0) deltas |= kMsrTrailingRi;
    if ((changed & kMsrDcd) != 0) deltas |= kMsrDeltaDcd;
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
    const unsigned rate = kClockRate / divisor_;
    line::Frame frame;
    frame.data_bits = 5 + (lcr_ & kLcrWordLengthMask);
    frame.stop_bits = (lcr_ & kLcrTwoStopBits) != 0 ? 2 : 1;
    if ((lcr_ & kLcrParityEnable) == 0)
        frame.parity = line::Parity::none;
    else if ((lcr_ & kLcrStickParity) != 0)
        frame.parity = (lcr_ & kLcrEvenParity) != 0 ? line::Parity::space : line::Parity::mark;
    else
        frame.parity = (lcr_ & kLcrEvenParity) != 0 ? line::Parity::even : line::Parity::odd;
    if (rate == line_rate_ && frame == line_frame_) return;
    line_rate_ = rate;
    line_frame_ = frame;
    line_->set_format(rate, frame);
}

std::uint8_t Uart::pending_interrupt() const {
    if ((ier_ & kIerReceived) != 0 && data_ready_) return kIirReceived;
    if ((ier_ & kIerTransmitEmpty) != 0 && thre_pending_) return kIirTransmitEmpty;
    if ((ier_ & kIerModemStatus) != 0 && (msr_ & kMsrDeltaMask) != 0) return kIirModemStatus;
    return kIirNonePending;
}

void Uart::update_irq() {
    const bool level = pending_interrupt() != kIirNonePending && (mcr_ & kMcrOut2) != 0;
    if (level == irq_out_) return;
    irq_out_ = level;
    interrupts::pic_set_line(irq_, source_, level);
}

}  // namespace pc::hw
