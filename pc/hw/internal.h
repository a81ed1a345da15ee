// What the machine's parts of the hardware share among themselves.
#pragma once

namespace pc::hw {

// After each round of device service: runs the handlers of pending interrupts while the
// interrupt flag is set.
void dispatch_interrupts();

// Power-up of the interrupt flag, the vector table and the interrupt controller.
void reset_interrupts();

}  // namespace pc::hw
