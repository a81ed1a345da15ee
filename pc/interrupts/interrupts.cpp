// The interrupt flag, the vector table and the delivery of interrupts to their handlers.
#include "pc/interrupts/interrupts.h"

#include <array>

#include "pc/interrupts/pic.h"
#include "pc/interrupts/pic_ports.h"

namespace pc {

namespace {

bool g_interrupt_flag = true;
std::array<InterruptHandler, 256> g_vectors{};

void iret_handler() {}

}  // namespace

void disable() { g_interrupt_flag = false; }

bool interrupts_enabled() { return g_interrupt_flag; }

InterruptHandler get_intvec(std::uint8_t vector) { return g_vectors[vector]; }
void set_intvec(std::uint8_t vector, InterruptHandler handler) { g_vectors[vector] = handler; }

namespace interrupts {

void set_flag() { g_interrupt_flag = true; }

void power_up() {
    g_interrupt_flag = true;
    g_vectors.fill(iret_handler);
    pic_reset();
}

// A handler runs with the flag clear; its return sets it again, as IRET restores it.
void dispatch() {
    while (g_interrupt_flag) {
        const int irq = pic_acknowledge();
        if (irq < 0) return;
        g_interrupt_flag = false;
        g_vectors[irq_vector(irq)]();
        g_interrupt_flag = true;
    }
}

}  // namespace interrupts

}  // namespace pc
