// The interrupts of the PC: the processor's interrupt flag (CLI and STI), the interrupt
// vector table (with the DOS get and set vector services) and the delivery of the 8259
// controller's interrupts (pic.h) to their handlers.
//
// A handler runs on the program's thread when the machine is given time (a delay, a port
// access, STI), with the interrupt flag clear while it runs; a handler ends its interrupt
// by writing 20h to port 20h. STI is pc::enable() (pc/hw/hw.h), since it gives the
// hardware time as well, so that an interrupt that has become due fires there.
#pragma once

#include <cstdint>

namespace pc {

// CLI, and whether the flag is set.
void disable();
bool interrupts_enabled();

using InterruptHandler = void (*)();

// DOS services 35h (get vector) and 25h (set vector).
InterruptHandler get_intvec(std::uint8_t vector);
void set_intvec(std::uint8_t vector, InterruptHandler handler);

}  // namespace pc

namespace pc::interrupts {

// Sets the interrupt flag, without more (STI's part here).
void set_flag();

// After each round of device service: runs the handlers of pending interrupts while the
// interrupt flag is set.
void dispatch();

// Power-up: the flag set, every vector an IRET, the controller as the BIOS leaves it.
void power_up();

}  // namespace pc::interrupts
