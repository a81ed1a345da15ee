// The 8259 interrupt controller: request, in-service and mask registers, edge-triggered
// inputs, fixed priority (IRQ 0 highest), non-specific and specific end-of-interrupt.
#pragma once

#include <cstdint>

#include "pc/interrupts/pic_ports.h"

namespace pc::interrupts {

// Power-up: nothing requested or in service, the mask as the BIOS leaves it.
void pic_reset();

// The level that one source (a UART) drives on an IRQ input; inputs of several sources
// on one IRQ are or-ed. A rising input requests the IRQ.
void pic_set_line(int irq, int source, bool level);

std::uint8_t pic_read(std::uint16_t port);
void pic_write(std::uint16_t port, std::uint8_t value);

// The IRQ to deliver now (requested, unmasked, not blocked by one of equal or higher
// priority in service), moved from request to in service; -1 when there is none.
int pic_acknowledge();

}  // namespace pc::interrupts
