// What the machine's parts of the hardware share among themselves.
#pragma once

namespace pc::hw {

// Power-up of the interrupt flag, the vector table (with the BIOS's handlers of the
// hardware interrupts) and the interrupt controller.
void reset_interrupts();

}  // namespace pc::hw
