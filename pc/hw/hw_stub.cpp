// Placeholder until the port bus, PIC and UARTs land: no hardware at all.
#include "pc/machine.h"

namespace pc::hw {
void power_up(const Settings&) {}
void dispatch_interrupts() {}
}  // namespace pc::hw
