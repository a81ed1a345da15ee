#include "pc/interrupts/pic.h"

#include <array>

namespace pc::interrupts {

namespace {

// The BIOS leaves the timer, keyboard, cascade and floppy IRQs open and the rest masked.
constexpr std::uint8_t kBiosMask = 0xB8;

std::uint8_t g_irr = 0;
std::uint8_t g_isr = 0;
std::uint8_t g_imr = kBiosMask;
bool g_read_isr = false;                  // OCW3 selects which register 20h reads
std::array<std::uint8_t, 8> g_sources{};  // per IRQ: a bit for each source driving it high

void end_of_interrupt(int level) {
    if (level >= 0) g_isr = static_cast<std::uint8_t>(g_isr & ~(1u << level));
}

}  // namespace

void pic_reset() {
    g_irr = g_isr = 0;
    g_imr = kBiosMask;
    g_read_isr = false;
    g_sources.fill(0);
}

void pic_set_line(int irq, int source, bool level) {
    std::uint8_t& s = g_sources.at(static_cast<std::size_t>(irq));
    const bool was_high = s != 0;
    s = static_cast<std::uint8_t>(level ? (s | (1u << source)) : (s & ~(1u << source)));
    // Edge-triggered: a rising input requests the IRQ; an input that falls again before
    // the request is taken withdraws it.
    if (!was_high && s != 0) g_irr = static_cast<std::uint8_t>(g_irr | (1u << irq));
    if (was_high && s == 0) g_irr = static_cast<std::uint8_t>(g_irr & ~(1u << irq));
}

std::uint8_t pic_read(std::uint16_t port) {
    if (port == kPicMask) return g_imr;
    return g_read_isr ? g_isr : g_irr;
}

void pic_write(std::uint16_t port, std::uint8_t value) {
    if (port == kPicMask) {
        g_imr = value;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3: register to read
        if ((value & 0x02) != 0) g_read_isr = (value & 0x01) != 0;
        return;
    }
    if ((value & 0x18) != 0) return;          // ICW1: the machine's wiring cannot be changed
    if ((value & 0xE0) == kNonSpecificEoi) {  // non-specific EOI: the highest level in service
        int level = -1;
        for (int i = 7; i >= 0; --i)
            if ((g_isr & (1u << i)) != 0) level = i;
        end_of_interrupt(level);
    } else if ((value & 0xE0) == 0x60) {  // specific EOI
        end_of_interrupt(value & 0x07);
    }
}

int pic_acknowledge() {
    for (int irq = 0; irq < 8; ++irq) {
        const auto bit = static_cast<std::uint8_t>(1u << irq);
        if ((g_isr & bit) != 0) return -1;  // this level and all below it must wait
        if ((g_irr & bit) != 0 && (g_imr & bit) == 0) {
            g_irr = static_cast<std::uint8_t>(g_irr & ~bit);
            g_isr = static_cast<std::uint8_t>(g_isr | bit);
            return irq;
        }
    }
    return -1;
}

}  // namespace pc::interrupts
