// STI, which gives the hardware time, and the BIOS's interrupt vectors at power-up.
#include <cstdint>

#include "pc/hw/hw.h"
#include "pc/hw/internal.h"
#include "pc/interrupts/interrupts.h"
#include "pc/interrupts/pic.h"
#include "pc/scheduler/scheduler.h"

namespace pc {

namespace {

// What the BIOS leaves in the hardware interrupt vectors: end the interrupt, nothing else.
void bios_irq_handler() { outp(interrupts::kPicCommand, interrupts::kNonSpecificEoi); }

}  // namespace

void enable() {
    interrupts::set_flag();
    give_time();
    interrupts::dispatch();
}

namespace hw {

void reset_interrupts() {
    interrupts::power_up();
    for (int irq = 0; irq < 8; ++irq) set_intvec(interrupts::irq_vector(irq), bios_irq_handler);
}

}  // namespace hw

}  // namespace pc
