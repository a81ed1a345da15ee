// The PC hardware as a DOS program drives it: the I/O port bus, and STI; the rest of the
// interrupt system (CLI, the vector table) is pc/interrupts, included here.
//
// Devices on the bus: the 8259 interrupt controller at 20h (command) and 21h (mask), and
// an 8250 UART at 3F8h, 2F8h, 3E8h and 2E8h for each COM port the machine has wired
// (COM1 and COM3 on IRQ 4, COM2 and COM4 on IRQ 3; IRQ n is vector 8 + n). A port with
// nothing behind it reads FFh and ignores writes.
//
// Interrupt handlers run on the program's thread when the machine is given time (a
// delay, a port access, enable()), with the interrupt flag clear while they run; a
// handler ends its interrupt by writing 20h to port 20h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/interrupts/interrupts.h"
#include "pc/settings/settings.h"

namespace pc {

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);

// Wires COM port 1 to 4 now, after power-up, as power-up wires the ports the settings name:
// a UART in its power-up state on the line the setting names (or on the one a test has
// plugged in for the port), attached to the machine and powered down with it. For a program
// that says what it does before it opens a port (the line test). "" when the port has its
// UART; otherwise why not, as com_wiring_problem tells it afterwards.
std::string wire_com_port(int port, const std::string& setting);

// What COM port 1 to 4's line reached when it was opened, in a few words for the sysop
// ("/dev/ttyS0 opened; its lock /var/lock/LCK..ttyS0 made for this run", "connected to
// 127.0.0.1:3001"); "" without a UART.
std::string com_line_reached(int port);
// Asks the server of COM port 1 to 4's network serial port for its signature (RFC 2217);
// false when the port has no such server. The answer comes as the machine is given time.
bool com_ask_signature(int port);
// The signature the server told (it may be empty); nullopt until it has told one.
std::optional<std::string> com_signature(int port);
// At power-down, COM port 1 to 4's DTR and RTS go back to what its line found at open,
// where the line can set them (a tty with modem lines), after the driver has put the UART
// back: the port is left exactly as found.
void com_give_back_controls(int port);

// Why COM port 1 to 4 has no UART though the machine's settings wire one there (the line
// could not be opened: "COM2 (tty:/dev/ttyS0): ... in use by process 812 ..."); empty when
// it has its UART or no setting names one.
std::string com_wiring_problem(int port);

// What went wrong with COM port 1 to 4's line, in one line for the logs: why the port has no
// UART ("COM2 has no UART: QUORIX_COM2 is not set", or the wiring problem above), or what
// the line itself went through ("COM2: 127.0.0.1:3001 closed the connection");
// empty when nothing did.
std::string com_line_trouble(int port);

// Whether COM port 1 to 4's line has shown DCD at any time since it was wired (false when
// the port has no UART).
bool com_carrier_seen(int port);

namespace line {
class Line;
}
// The line COM port 1 to 4's UART is wired to (for DOS Exec to lend), or nullptr when the
// port has no UART.
line::Line* com_line(int port);

// How many received bytes COM port 1 to 4 lost because they came faster than its UART took
// them at the line's rate (a receive overrun: a flood from the far end); 0 when the port
// has no UART.
std::uint64_t com_overruns(int port);

// What the sysop's log should know of how COM port 1 to 4's line runs, a line of its own
// ("COM2 does not report modem-line changes: they are read 4 times a second", for a serial
// port whose driver cannot report them); empty when there is nothing to know, or no UART.
std::string com_line_notice(int port);

// STI: sets the interrupt flag and gives the hardware time; a pending interrupt fires here.
void enable();

}  // namespace pc

namespace pc::hw {

// Power-up: a fresh interrupt controller and vector table, and a UART at each COM port
// whose setting names a line that can be opened, or that a test has plugged a line into
// (pc::line::plug_line).
void power_up(const Settings& settings);

}  // namespace pc::hw
