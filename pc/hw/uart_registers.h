// The 8250 UART's registers as a PC program addresses them: offsets from the port's base
// address, and the bits of each register. The UART model and the serial driver both use
// these names.
#pragma once

#include <cstdint>

namespace pc::hw::uart {

// Register offsets from the base address.
inline constexpr std::uint16_t kRbrThr = 0;  // receive buffer / transmit holding; DLL with DLAB
inline constexpr std::uint16_t kIer = 1;     // interrupt enable; DLM with DLAB
inline constexpr std::uint16_t kIir = 2;     // interrupt identification (read)
inline constexpr std::uint16_t kLcr = 3;     // line control
inline constexpr std::uint16_t kMcr = 4;     // modem control
inline constexpr std::uint16_t kLsr = 5;     // line status
inline constexpr std::uint16_t kMsr = 6;     // modem status
inline constexpr std::uint16_t kScratch = 7;

// IER: which interrupts the UART raises.
inline constexpr std::uint8_t kIerReceived = 0x01;
inline constexpr std::uint8_t kIerTransmitEmpty = 0x02;
inline constexpr std::uint8_t kIerLineStatus = 0x04;
inline constexpr std::uint8_t kIerModemStatus = 0x08;

// IIR: bit 0 clear while an interrupt is pending; bits 1-2 identify it.
inline constexpr std::uint8_t kIirNonePending = 0x01;
inline constexpr std::uint8_t kIirIdMask = 0x06;
inline constexpr std::uint8_t kIirModemStatus = 0x00;
inline constexpr std::uint8_t kIirTransmitEmpty = 0x02;
inline constexpr std::uint8_t kIirReceived = 0x04;
inline constexpr std::uint8_t kIirLineStatus = 0x06;

// LCR: word length in bits 0-1 (5 to 8 data bits), stop bits, parity, break, DLAB.
inline constexpr std::uint8_t kLcrWordLengthMask = 0x03;
inline constexpr std::uint8_t kLcrTwoStopBits = 0x04;
inline constexpr std::uint8_t kLcrParityEnable = 0x08;
inline constexpr std::uint8_t kLcrEvenParity = 0x10;
inline constexpr std::uint8_t kLcrStickParity = 0x20;
inline constexpr std::uint8_t kLcrBreak = 0x40;
inline constexpr std::uint8_t kLcrDlab = 0x80;

// MCR: the modem control outputs and loopback.
inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;  // gates the IRQ output on PC serial cards
inline constexpr std::uint8_t kMcrLoopback = 0x10;

// LSR: data ready, transmit holding register empty, transmitter empty.
inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrThrEmpty = 0x20;
inline constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;

// MSR: the deltas in bits 0-3, the modem's lines in bits 4-7.
inline constexpr std::uint8_t kMsrDeltaCts = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr = 0x02;
inline constexpr std::uint8_t kMsrTrailingRi = 0x04;
inline constexpr std::uint8_t kMsrDeltaDcd = 0x08;
inline constexpr std::uint8_t kMsrDeltaMask = 0x0F;
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;

// The UART's clock: a divisor of 1 gives 115200 bit/s.
inline constexpr std::uint32_t kClockRate = 115'200;

}  // namespace pc::hw::uart
