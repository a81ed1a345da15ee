// The PC's serial ports: where COM1 to COM4 sit on the I/O bus and which IRQ each raises
// (IRQ n arrives through interrupt vector 8 + n).
#pragma once

#include <array>
#include <cstdint>

#include "pc/interrupts/pic_ports.h"

namespace pc::hw {

struct ComPort {
    std::uint16_t base;   // the UART's first register
    std::uint8_t irq;     // the 8259 input it drives
    std::uint8_t vector;  // the interrupt vector of that IRQ
};

inline constexpr std::array<ComPort, 4> kComPorts = {{
    {0x3F8, 4, interrupts::irq_vector(4)},  // COM1
    {0x2F8, 3, interrupts::irq_vector(3)},  // COM2
    {0x3E8, 4, interrupts::irq_vector(4)},  // COM3
    {0x2E8, 3, interrupts::irq_vector(3)},  // COM4
}};

}  // namespace pc::hw
