#include "serial/com_driver.h"

#include <algorithm>
#include <array>

#include "pc/clock/clock.h"
#include "pc/exit/exit.h"
#include "pc/hw/com_ports.h"
#include "pc/hw/hw.h"
#include "pc/hw/uart_registers.h"
#include "pc/interrupts/pic_ports.h"
#include "pc/record/record.h"
#include "pc/scheduler/scheduler.h"

namespace serial {

namespace {

using namespace pc::hw::uart;
using pc::interrupts::kPicCommand;
using pc::interrupts::kPicMask;

// The line control values of the frame kinds, in FrameKind order.
constexpr std::array<std::uint8_t, 5> kFrames = {
    0x03,                                                        // 8 data bits, no parity
    0x02 | kLcrParityEnable | kLcrEvenParity,                    // 7, even
    0x02 | kLcrParityEnable,                                     // 7, odd
    0x02 | kLcrParityEnable | kLcrEvenParity | kLcrStickParity,  // 7, parity bit 0
    0x02 | kLcrParityEnable | kLcrStickParity,                   // 7, parity bit 1
};

constexpr std::uint16_t kRxSize = 128;
constexpr std::uint16_t kTxSize = 16;

bool installed = false;

// Register addresses of the chosen port.
std::uint16_t rbr_thr, ier, iir, lcr, mcr, lsr, msr, scratch;
std::uint8_t vector_number;
std::uint8_t irq_bit;

std::uint8_t saved_ier, saved_mcr, saved_mask;
pc::InterruptHandler saved_vector;

// Rings with 1-based indexes, as the counts are shared with the interrupt handler.
std::array<std::uint8_t, kRxSize + 1> rx_ring;
std::uint16_t rx_write = 1, rx_read = 1, rx_count = 0;
std::array<std::uint8_t, kTxSize + 1> tx_ring;
std::uint16_t tx_write = 1, tx_read = 1, tx_count = 0;

bool tx_stalled = false;  // a wait for room ran out; cleared when room appears
bool modem_seen = false;  // DSR and CTS have both been up since the install

// The modem status register, noting a modem that shows itself with DSR and CTS up. Every
// read of the register goes through here, so a modem that has been there is known.
std::uint8_t read_msr() {
    const std::uint8_t status = pc::inp(msr);
    if ((status & (kMsrDsr | kMsrCts)) == (kMsrDsr | kMsrCts)) modem_seen = true;
    return status;
}

// A modem that was there has dropped both DSR and CTS: switched off, unplugged, or the line
// to it cut.
bool gone(std::uint8_t status) { return modem_seen && (status & (kMsrDsr | kMsrCts)) == 0; }

void drop_transmit_ring() {
    tx_count = 0;
    tx_write = tx_read = 1;
}

std::uint16_t advance(std::uint16_t index, std::uint16_t size) {
    return index == size ? 1 : static_cast<std::uint16_t>(index + 1);
}

void com_interrupt() {
    for (std::uint8_t id = pc::inp(iir); (id & kIirNonePending) == 0; id = pc::inp(iir)) {
        // Bits above bit 2 (a 16550 with its FIFOs on sets them) take no part.
        switch (id & kIirIdMask) {
            case kIirReceived: {
                const std::uint8_t byte = pc::inp(rbr_thr);
                if (rx_count < kRxSize) {
                    rx_ring[rx_write] = byte;
                    rx_write = advance(rx_write, kRxSize);
                    ++rx_count;
                }
                break;
            }
            case kIirTransmitEmpty:
                if (tx_count > 0 && (read_msr() & kMsrCts) != 0) {
                    if ((pc::inp(lsr) & kLsrThrEmpty) != 0) {
                        pc::outp(rbr_thr, tx_ring[tx_read]);
                        tx_read = advance(tx_read, kTxSize);
                        --tx_count;
                    }
                } else {
                    pc::outp(ier, pc::inp(ier) & ~kIerTransmitEmpty);
                }
                break;
            case kIirModemStatus: {
                const std::uint8_t status = read_msr();
                // What waits for a modem that has gone will never go.
                if (gone(status)) drop_transmit_ring();
                if ((status & kMsrDeltaCts) != 0) {
                    if ((status & kMsrCts) != 0)
                        pc::outp(ier, pc::inp(ier) | kIerTransmitEmpty);
                    else
                        pc::outp(ier, pc::inp(ier) & ~kIerTransmitEmpty);
                }
                break;
            }
            case kIirLineStatus: pc::inp(lsr); break;
        }
    }
    pc::outp(kPicCommand, pc::interrupts::kNonSpecificEoi);
}

void exit_step() { com_remove(); }

}  // namespace

void com_startup() { pc::add_exit_step(exit_step); }

void com_install(std::uint16_t port, InstallResult& result) {
    if (installed) {
        result = InstallResult::already_installed;
        return;
    }
    if (port < 1 || port > pc::hw::kComPorts.size()) {
        result = InstallResult::invalid_port;
        return;
    }
    const pc::hw::ComPort& entry = pc::hw::kComPorts[port - 1];
    rbr_thr = entry.base + kRbrThr;
    ier = entry.base + kIer;
    iir = entry.base + kIir;
    lcr = entry.base + kLcr;
    mcr = entry.base + kMcr;
    lsr = entry.base + kLsr;
    msr = entry.base + kMsr;
    scratch = entry.base + kScratch;
    vector_number = entry.vector;
    irq_bit = static_cast<std::uint8_t>(1u << entry.irq);

    saved_ier = pc::inp(ier);
    pc::outp(ier, 0);
    if (pc::inp(ier) != 0) {
        result = InstallResult::no_hardware;
        return;
    }
    result = InstallResult::installed;

    pc::disable();
    saved_mask = pc::inp(kPicMask);
    pc::outp(kPicMask, saved_mask | irq_bit);
    pc::enable();

    com_clear_tx();
    com_clear_rx();
    modem_seen = false;
    read_msr();

    saved_vector = pc::get_intvec(vector_number);
    pc::set_intvec(vector_number, com_interrupt);
    installed = true;

    pc::outp(lcr, static_cast<std::uint8_t>(kFrames[0]));

    // DTR stays as the BBS left it; RTS and OUT2 (the IRQ line on PC serial cards) on, OUT1
    // and loopback off.
    pc::disable();
    saved_mcr = pc::inp(mcr);
    pc::outp(mcr, (saved_mcr & kMcrDtr) | kMcrRts | kMcrOut2);
    pc::enable();

    pc::outp(ier, kIerReceived | kIerModemStatus);

    pc::disable();
    pc::outp(kPicMask, pc::inp(kPicMask) & ~irq_bit);
    pc::enable();
}

void com_remove() {
    if (!installed) return;
    installed = false;
    pc::outp(mcr, saved_mcr);
    pc::outp(ier, saved_ier);
    pc::disable();
    pc::outp(kPicMask, (pc::inp(kPicMask) & ~irq_bit) | (saved_mask & irq_bit));
    pc::enable();
    pc::set_intvec(vector_number, saved_vector);
}

void com_set_baud(std::uint32_t rate) {
    if (!installed) return;
    if (rate < 2) rate = 2;
    // The rate is taken whole, so a locked 115200 programs divisor 1 instead of wrapping
    // to 49664; a rate above the UART's fastest gets the fastest.
    const auto divisor = static_cast<std::uint16_t>(std::max(kClockRate / rate, 1u));
    pc::disable();
    pc::outp(lcr, pc::inp(lcr) | kLcrDlab);
    pc::outp(rbr_thr, divisor & 0xFF);
    pc::outp(ier, divisor >> 8);
    pc::outp(lcr, pc::inp(lcr) & ~kLcrDlab);
    pc::enable();
}

void com_set_format(FrameKind kind, std::uint8_t stop_bits) {
    if (!installed) return;
    const auto index = static_cast<std::size_t>(kind);
    std::uint8_t value = index < kFrames.size() ? kFrames[index] : kFrames[0];
    if (stop_bits == 2) value |= kLcrTwoStopBits;
    pc::disable();
    pc::outp(lcr, (pc::inp(lcr) & kLcrBreak) | value);
    pc::enable();
}

void com_dtr_on() {
    if (!installed) return;
    pc::disable();
    pc::outp(mcr, pc::inp(mcr) | kMcrDtr);
    pc::enable();
}

void com_dtr_off() {
    if (!installed) return;
    pc::disable();
    pc::outp(mcr, pc::inp(mcr) & ~kMcrDtr);
    pc::enable();
}

bool com_carrier_present() {
    pc::before_input();
    return installed && (read_msr() & kMsrDcd) != 0;
}

bool com_modem_gone() { return installed && gone(read_msr()); }

ModemStatus com_modem_status() {
    pc::before_input();
    if (!installed) return {};
    const std::uint8_t status = read_msr();
    return {(status & kMsrDcd) != 0, (status & kMsrDsr) != 0, (status & kMsrCts) != 0,
            (status & kMsrRi) != 0};
}

bool com_rx_waiting() {
    pc::before_input();
    return installed && rx_count > 0;
}

bool com_tx_has_room() { return !installed || tx_count < kTxSize; }

bool com_tx_empty() { return !installed || tx_count == 0; }

bool com_all_sent() {
    return !installed || (tx_count == 0 && (pc::inp(lsr) & kLsrTransmitterEmpty) != 0);
}

std::uint8_t com_read() {
    if (!installed || rx_count == 0) return 0;
    pc::disable();
    const std::uint8_t byte = rx_ring[rx_read];
    rx_read = advance(rx_read, kRxSize);
    --rx_count;
    pc::enable();
    return byte;
}

void com_write(std::uint8_t byte) {
    if (!installed) return;
    if (com_modem_gone()) {
        // Nothing takes the byte: it is lost, as on a line that has been cut.
        pc::disable();
        drop_transmit_ring();
        pc::enable();
        return;
    }
    if (!com_tx_has_room()) {
        if (tx_stalled) return;
        const pc::Micros give_up = pc::now_us() + pc::Micros{kTxStallMs} * 1000;
        while (!com_tx_has_room()) {
            if (pc::now_us() >= give_up) {
                tx_stalled = true;
                return;
            }
            pc::idle_before_output_ms(1);
        }
    }
    tx_stalled = false;
    pc::disable();
    tx_ring[tx_write] = byte;
    tx_write = advance(tx_write, kTxSize);
    ++tx_count;
    if ((read_msr() & kMsrCts) != 0) pc::outp(ier, pc::inp(ier) | kIerTransmitEmpty);
    pc::enable();
}

void com_write_string(std::string_view text) {
    for (char c : text) com_write(static_cast<std::uint8_t>(c));
}

void com_clear_rx() {
    pc::before_input();  // what has come by now is cleared with the rest
    pc::disable();
    rx_count = 0;
    rx_write = rx_read = 1;
    pc::enable();
    pc::record::mark("clear-rx");  // the bytes received before it, unread, are gone
}

void com_clear_tx() {
    pc::disable();
    drop_transmit_ring();
    pc::enable();
}

}  // namespace serial
