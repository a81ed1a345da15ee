// The interrupt flag, the vector table and the delivery of interrupts to their handlers.
#include <array>

#include "pc/hw/hw.h"
#include "pc/hw/internal.h"
#include "pc/hw/pic.h"
#include "pc/machine.h"

namespace pc {

namespace {

bool g_interrupt_flag = true;
std::array<InterruptHandler, 256> g_vectors{};

// What the BIOS leaves in the hardware interrupt vectors: end the interrupt, nothing else.
void bios_irq_handler() { outp(hw::kPicCommand, hw::kNonSpecificEoi); }
void iret_handler() {}

}  // namespace

void disable() { g_interrupt_flag = false; }

void enable() {
    g_interrupt_flag = true;
    give_time();
    hw::dispatch_interrupts();
}

bool interrupts_enabled() { return g_interrupt_flag; }

InterruptHandler get_intvec(std::uint8_t vector) { return g_vectors[vector]; }
void set_intvec(std::uint8_t vector, InterruptHandler handler) { g_vectors[vector] = handler; }

namespace hw {

void reset_interrupts() {
    g_interrupt_flag = true;
    g_vectors.fill(iret_handler);
    for (int irq = 0; irq < 8; ++irq) g_vectors[irq_vector(irq)] = bios_irq_handler;
    pic_reset();
}

// A handler runs with the flag clear; its return sets it again, as IRET restores it.
void dispatch_interrupts() {
    while (g_interrupt_flag) {
        const int irq = pic_acknowledge();
        if (irq < 0) return;
        g_interrupt_flag = false;
        g_vectors[irq_vector(irq)]();
        g_interrupt_flag = true;
    }
}

}  // namespace hw

}  // namespace pc
