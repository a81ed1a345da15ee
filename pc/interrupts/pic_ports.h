// The 8259 interrupt controller as a program addresses it: its two ports and the
// end-of-interrupt command.
#pragma once

#include <cstdint>

namespace pc::interrupts {

inline constexpr std::uint16_t kPicCommand = 0x20;  // OCW2/OCW3; reads IRR or ISR
inline constexpr std::uint16_t kPicMask = 0x21;     // the interrupt mask register (OCW1)
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;

// The interrupt vector through which IRQ line n (0 to 7) arrives: 8 + n, as the BIOS
// programs the controller.
constexpr std::uint8_t irq_vector(int irq) { return static_cast<std::uint8_t>(8 + irq); }

}  // namespace pc::interrupts
