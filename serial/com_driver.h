// The door's interrupt-driven driver for one 8250-family UART on COM1 to COM4: a
// 128-byte receive ring filled by the interrupt handler, a 16-byte transmit ring drained
// by it with CTS flow control, carrier detect, the modem's presence and DTR control.
//
// One port at a time. com_install takes the UART, the interrupt controller's mask bit
// and the interrupt vector; com_remove (run by the driver's exit step on every end of
// the program) hands them back as they were found. Every routine but com_install does
// nothing, or gives the result stated, while the driver is not installed.
#pragma once

#include <cstdint>
#include <string_view>

namespace serial {

// Results of com_install.
enum class InstallResult : std::uint16_t {
    installed = 0,
    invalid_port = 1,  // outside 1 to 4
    no_hardware = 2,   // no UART answers at that port
    already_installed = 3,
};

// The frames com_set_format programs: 8 data bits without parity, or 7 data bits with
// even, odd, space (always 0) or mark (always 1) parity.
enum class FrameKind : std::uint8_t {
    data8_no_parity = 0,
    data7_even = 1,
    data7_odd = 2,
    data7_space = 3,
    data7_mark = 4,
};

// Registers the driver's exit step (which removes the driver) in the exit chain. Called
// once by the program's main() before the program runs, so that handlers installed later
// (the door's exit handler) run before it.
void com_startup();

void com_install(std::uint16_t port, InstallResult& result);
void com_remove();

// Programs the divisor latch: 115200 div rate; a rate below 2 counts as 2, a rate above
// 115200 as 115200 (divisor 1).
void com_set_baud(std::uint32_t rate);

// Programs the frame; a kind outside the five gives the frame of data8_no_parity. A
// stop-bit count of 2 gives two stop bits, any other count one.
void com_set_format(FrameKind kind, std::uint8_t stop_bits);

void com_dtr_on();
void com_dtr_off();
bool com_carrier_present();
// Whether the modem has gone: DSR and CTS, both seen up since the install, are both down
// now, as when the modem is switched off or unplugged, or the line to it is cut (a network
// serial port whose connection has closed). A modem that never showed both (a port whose
// modem lines are not wired) is never taken for gone, and one that only hangs up or holds
// CTS for flow control is not gone. Nothing waits for a modem that has gone: what the
// transmit ring held for it is dropped when it goes, and com_write drops its bytes.
bool com_modem_gone();

// The modem's status lines as the UART shows them now (all off while not installed).
struct ModemStatus {
    bool dcd = false;
    bool dsr = false;
    bool cts = false;
    bool ri = false;
};
ModemStatus com_modem_status();

bool com_rx_waiting();
bool com_tx_has_room();
// The transmit ring holds no byte (the last may still be in the UART). True when not
// installed.
bool com_tx_empty();
// Everything sent is out: the ring is empty and the UART has shifted out its last byte.
// True when not installed.
bool com_all_sent();

// The oldest received byte, or 0 when none is waiting.
std::uint8_t com_read();

// Queues a byte, waiting for room in the transmit ring. The wait is bounded: when no
// room appears within kTxStallMs (CTS held clear, a stalled modem) the byte is dropped,
// and until room appears again every further byte is dropped at once, so the program
// runs on to its carrier and timer checks instead of hanging. A byte for a modem that has
// gone is dropped at once.
void com_write(std::uint8_t byte);
void com_write_string(std::string_view text);
inline constexpr unsigned kTxStallMs = 5000;

void com_clear_rx();
void com_clear_tx();

}  // namespace serial
