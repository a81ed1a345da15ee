// What a UART is wired to: a real serial port (tty), a network serial port (rfc2217), or a
// far end a test plugs into the port (plug_line).
//
// The UART model owns its line and drives it: it hands over each byte as its shift ends (or
// as it starts, where the line paces itself: then several together while machine time runs
// ahead of real time), takes received bytes one at a time when its receive buffer is free,
// and sets DTR, RTS, the rate and the frame. The line reports the modem's status
// lines. A line that needs the machine's attention (a descriptor to watch, a deadline) says so
// through wait_fd, wait_events and next_due; the UART passes these on to the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/child_wait/child_wait.h"
#include "pc/clock/clock.h"
#include "pc/line/line_observer.h"

namespace pc::line {

struct ModemLines {
    bool dcd = false;
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool operator==(const ModemLines&) const = default;

    // The far end has gone (a closed connection, a device whose other side closed): every
    // line drops, as when the cable is pulled out of the port (an RS-232 receiver reads an
    // open input as off), so a driver sees DSR and CTS go down together, as from a modem
    // that is switched off. True when anything changed.
    bool lose_far_end() {
        if (*this == ModemLines{}) return false;
        *this = {};
        return true;
    }
};

enum class Parity { none, odd, even, mark, space };

// The frame the line control register selects.
struct Frame {
    int data_bits = 8;
    Parity parity = Parity::none;
    int stop_bits = 1;
    bool operator==(const Frame&) const = default;
    // The bits of one character on the wire: the start bit, the data, parity and stop bits.
    int bits() const { return 1 + data_bits + (parity == Parity::none ? 0 : 1) + stop_bits; }
};

// A line lent to a child program for the time of DOS Exec. The child's standard input and
// output are child_fd(); the loan is the machine's watch while the child runs (a pumped
// line moves the bytes there), and child_ended() gives the line back to its UART.
class LineLoan : public ChildWatch {
public:
    // The descriptor that becomes the child's standard input and output.
    virtual int child_fd() const = 0;
    // The child has been started with child_fd(): the parent lets go of what it no longer
    // needs (a pump closes its copy of the child's end, so the child's end is seen).
    virtual void child_started() {}
};

class Line {
public:
    virtual ~Line();

    // A byte the UART sends: as its shift ends, or as it starts where the far end shifts
    // it out at the line's rate itself (see paces_itself).
    virtual void write_byte(std::uint8_t byte) = 0;
    // Bytes the UART sends together, in order (those whose shift started while the machine
    // ran ahead of real time): by default one write_byte each.
    virtual void write_bytes(std::string_view bytes);
    // Whether the far end is a serial port of its own (the kernel's, or the network
    // server's) that sends each byte at the line's rate: the UART then hands it each byte
    // as its shift starts, so the byte does not wait out two character times, and the end
    // of the shift needs no wake-up of its own.
    virtual bool paces_itself() const { return false; }
    // Whether a received byte is waiting, and takes it.
    virtual bool byte_waiting() const = 0;
    virtual std::uint8_t read_byte() = 0;

    virtual void set_dtr_rts(bool dtr, bool rts) = 0;
    virtual ModemLines modem_lines() const = 0;
    // The rate in bits per second (115200 / divisor) and the frame.
    virtual void set_format(unsigned rate, const Frame& frame) = 0;
    // Received bytes the line dropped because they came faster than the UART took them (a
    // receive overrun: receive_queue.h).
    virtual std::uint64_t overruns() const { return 0; }
    // What went wrong with the line itself, in a few words for the logs ("127.0.0.1:3001
    // closed the connection", "/dev/ttyUSB0 went away (Input/output error)"); empty while
    // nothing has.
    virtual std::string trouble() const { return {}; }
    // What the line reached when it was opened, in a few words for the sysop ("/dev/ttyS0
    // opened; its lock /var/lock/LCK..ttyS0 made for this run", "connected to
    // 127.0.0.1:3001"); empty for a line with nothing to tell (a test's far end).
    virtual std::string reached() const { return {}; }
    // A network serial port's server is asked for its signature (RFC 2217 SIGNATURE); false
    // when the line has no server to ask.
    virtual bool ask_signature() { return false; }
    // The signature the server told in answer (it may be empty); nullopt until it has.
    virtual std::optional<std::string> signature() const { return std::nullopt; }
    // At close, DTR and RTS go back to what they were when the line was opened, where the
    // line can set them (a tty with modem lines); otherwise they stay as the UART left them.
    // For a program that must leave a port exactly as it found it (the line test).
    virtual void give_back_controls_as_found() {}

    // The machine's attention, as for a pc::Device.
    virtual int wait_fd() const { return -1; }
    virtual short wait_events() const;
    virtual Micros next_due() const { return kNever; }
    virtual void service(Micros now, bool readable) = 0;
    // A descriptor a helper thread of the line makes readable (POLLIN) when it has learnt
    // something, and its service when it polled ready (pc::Device's helper_fd).
    virtual int helper_fd() const { return -1; }
    virtual void helper_ready(Micros /*now*/) {}
    // What the sysop's log should know of how the line runs, as words that follow the port's
    // name ("does not report modem-line changes: ..."), or empty.
    virtual std::string notice() const { return {}; }
    // Power-down: releases the port (the modem lines stay as they are).
    virtual void close() {}

    // Lends the line to a child program (DOS Exec): from now until the loan's
    // child_ended(), the UART neither sends nor receives through the line, and the child
    // talks to the far end through the loan's child_fd(). Received bytes the UART has not
    // taken yet go to the child where the line can hand them on (a pumped line), or are
    // dropped; when the loan ends, what the child left unread is dropped, so no byte of the
    // child's talk reaches the UART afterwards. nullptr, with the reason in *error, when
    // the line cannot be lent.
    virtual std::unique_ptr<LineLoan> lend(std::string* error);
};

// Opens the line a COM setting names (com_wiring.h: "tty:DEVICE", "rfc2217:HOST:PORT").
// port is 1 to 4. Returns nullptr when the line cannot be opened, with *error the whole line
// that tells the sysop why ("COM2 (tty:/dev/ttyS0): ... ; no UART at that port"). An
// observer, when given, hears what the line tells of its own talk from the first byte on
// (line_observer.h: a network serial port's telnet commands).
std::unique_ptr<Line> open_line(int port, const std::string& setting, std::string* error,
                                LineObserver* observer = nullptr);

// A far end that a test plugs into COM port 1 to 4 before boot (a scripted modem): the
// next power-up wires that port's UART to the line `make` opens then, after the clock has
// been reset, in place of what the settings name; the plug is used once. A port out of
// range throws std::out_of_range.
using LineMaker = std::function<std::unique_ptr<Line>()>;
void plug_line(int port, LineMaker make);
// The line plugged into COMn, opened now and no longer plugged; nullptr when none is.
std::unique_ptr<Line> take_plugged_line(int port);

}  // namespace pc::line
