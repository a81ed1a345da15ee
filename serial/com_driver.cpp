#include "serial/com_driver.h"

#include <algorithm>
#include <array>

#include "pc/exit.h"
#include "pc/hw/hw.h"
#include "pc/machine.h"

namespace serial {

namespace {

struct PortEntry {
    std::uint16_t base;
    std::uint8_t vector;
    std::uint8_t irq;
};
constexpr std::array<PortEntry, 4> kPorts = {{
    {0x3F8, 0x0C, 4},
    {0x2F8, 0x0B, 3},
    {0x3E8, 0x0C, 4},
    {0x2E8, 0x0B, 3},
}};

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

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

std::uint16_t advance(std::uint16_t index, std::uint16_t size) {
    return index == size ? 1 : static_cast<std::uint16_t>(index + 1);
}

void com_interrupt() {
    for (std::uint8_t id = pc::inp(iir); (id & 0x01) == 0; id = pc::inp(iir)) {
        switch ((id >> 1) & 0x03) {
            case 2: {  // received data
                const std::uint8_t byte = pc::inp(rbr_thr);
                if (rx_count < kRxSize) {
                    rx_ring[rx_write] = byte;
                    rx_write = advance(rx_write, kRxSize);
                    ++rx_count;
                }
                break;
            }
            case 1:  // transmit holding register empty
                if (tx_count > 0 && (pc::inp(msr) & 0x10) != 0) {
                    if ((pc::inp(lsr) & 0x20) != 0) {
                        pc::outp(rbr_thr, tx_ring[tx_read]);
                        tx_read = advance(tx_read, kTxSize);
                        --tx_count;
                    }
                } else {
                    pc::outp(ier, pc::inp(ier) & ~0x02);
                }
                break;
            case 0: {  // modem status
                const std::uint8_t status = pc::inp(msr);
                if ((status & 0x01) != 0) {
                    if ((status & 0x10) != 0)
                        pc::outp(ier, pc::inp(ier) | 0x02);
                    else
                        pc::outp(ier, pc::inp(ier) & ~0x02);
                }
                break;
            }
            case 3:  // line status
                pc::inp(lsr);
                break;
        }
    }
    pc::outp(kPicCommand, kEndOfInterrupt);
}

void exit_step() { com_remove(); }

}  // namespace

void com_startup() { pc::add_exit_step(exit_step); }

void com_install(std::uint16_t port, std::uint16_t& result) {
    if (installed) {
        result = kAlreadyInstalled;
        return;
    }
    if (port < 1 || port > 4) {
        result = kInvalidPort;
        return;
    }
    const PortEntry& entry = kPorts[port - 1];
    rbr_thr = entry.base;
    ier = entry.base + 1;
    iir = entry.base + 2;
    lcr = entry.base + 3;
    mcr = entry.base + 4;
    lsr = entry.base + 5;
    msr = entry.base + 6;
    scratch = entry.base + 7;
    vector_number = entry.vector;
    irq_bit = static_cast<std::uint8_t>(1u << entry.irq);

    saved_ier = pc::inp(ier);
    pc::outp(ier, 0);
    if (pc::inp(ier) != 0) {
        result = kNoHardware;
        return;
    }
    result = kInstalled;

    pc::disable();
    saved_mask = pc::inp(kPicMask);
    pc::outp(kPicMask, saved_mask | irq_bit);
    pc::enable();

    com_clear_tx();
    com_clear_rx();

    saved_vector = pc::get_intvec(vector_number);
    pc::set_intvec(vector_number, com_interrupt);
    installed = true;

    pc::outp(lcr, 0x03);

    pc::disable();
    saved_mcr = pc::inp(mcr);
    pc::outp(mcr, (saved_mcr & 0x01) | 0x0A);
    pc::enable();

    pc::outp(ier, 0x09);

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
    const auto divisor = static_cast<std::uint16_t>(std::max(115200u / rate, 1u));
    pc::disable();
    pc::outp(lcr, pc::inp(lcr) | 0x80);
    pc::outp(rbr_thr, divisor & 0xFF);
    pc::outp(ier, divisor >> 8);
    pc::outp(lcr, pc::inp(lcr) & ~0x80);
    pc::enable();
}

void com_set_format(std::uint8_t parity, std::uint8_t stop_bits) {
    if (!installed) return;
    static constexpr std::array<std::uint8_t, 5> kFrames = {0x03, 0x1A, 0x0A, 0x3A, 0x2A};
    std::uint8_t value = parity < kFrames.size() ? kFrames[parity] : kFrames[0];
    if (stop_bits == 2) value |= 0x04;
    pc::disable();
    pc::outp(lcr, (pc::inp(lcr) & 0x40) | value);
    pc::enable();
}

void com_dtr_on() {
    if (!installed) return;
    pc::disable();
    pc::outp(mcr, pc::inp(mcr) | 0x01);
    pc::enable();
}

void com_dtr_off() {
    if (!installed) return;
    pc::disable();
    pc::outp(mcr, pc::inp(mcr) & ~0x01);
    pc::enable();
}

bool com_carrier_present() { return installed && (pc::inp(msr) & 0x80) != 0; }

bool com_rx_waiting() { return installed && rx_count > 0; }

bool com_tx_has_room() { return !installed || tx_count < kTxSize; }

bool com_tx_empty() { return !installed || tx_count == 0; }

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
    if (!com_tx_has_room()) {
        if (tx_stalled) return;
        const pc::Micros give_up = pc::now_us() + pc::Micros{kTxStallMs} * 1000;
        while (!com_tx_has_room()) {
            if (pc::now_us() >= give_up) {
                tx_stalled = true;
                return;
            }
            pc::idle_ms(1);
        }
    }
    tx_stalled = false;
    pc::disable();
    tx_ring[tx_write] = byte;
    tx_write = advance(tx_write, kTxSize);
    ++tx_count;
    if ((pc::inp(msr) & 0x10) != 0) pc::outp(ier, pc::inp(ier) | 0x02);
    pc::enable();
}

void com_write_string(std::string_view text) {
    for (char c : text) com_write(static_cast<std::uint8_t>(c));
}

void com_clear_rx() {
    pc::disable();
    rx_count = 0;
    rx_write = rx_read = 1;
    pc::enable();
}

void com_clear_tx() {
    pc::disable();
    tx_count = 0;
    tx_write = tx_read = 1;
    pc::enable();
}

}  // namespace serial
