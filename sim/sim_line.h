// The sim line: an in-process far end of a UART for tests: the modem model (hayes_modem.h)
// with its caller, played by a call script in machine time (virtual time under the virtual
// clock, so a whole callback with its waits of seconds runs in milliseconds).
//
// A test that runs a whole program wires the port to a sim line with its script before
// boot (the machine's settings name nothing for that port):
//
//     sim::CallScript call;
//     call.dial("555-1234", {"CONNECT 2400"})
//         .expect("calling from?").send("Y\r")   // one byte per character time
//         .expect("password").send("secret\r")    // after the callback
//         .hang_up();                             // the caller leaves
//     sim::wire_sim_line(2, std::move(call), {dir / "caller.txt", dir / "line.txt"});
//     pc::boot(settings);
//
// The line is plugged into the port through the machine's hook for a test's far end
// (pc::plug_line): the product knows no sim line, and opens none from its settings.
//
// The call starts at power-up with the caller on line; a line without a script holds DCD,
// CTS and DSR up, and its modem still hangs up when DTR drops and answers commands then.
// The records are written through as things happen, so a parent process can read them
// after a child that ended with _exit: the transcript holds every byte the program sent
// (to the caller and to the modem alike), the events file one line per event of the line
// and the modem ("1500 ms: DTR off", "1500 ms: rate 2400 8N1", "4000 ms: result: OK").
//
// In-process tests reach the line with sim_line(port) after boot: they can read what was
// sent, push received bytes, move the modem lines and look at DTR, RTS and the rate.
//
// Lent to a child program (DOS Exec), the line is pumped (line_pump.h): the child's bytes go
// to the modem model as the program's own would (and into the transcript), and what the
// modem and the caller send goes to the child, in machine time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line/line.h"
#include "pc/line/line_pump.h"
#include "pc/line/queued_line.h"
#include "sim/call_script.h"
#include "sim/hayes_modem.h"

namespace sim {

using pc::line::Line;
using pc::line::LineLoan;
using pc::line::PumpedLine;

// Where a sim line writes what happens on it ("" for nothing).
struct SimRecords {
    std::string transcript_path;  // every byte the program sent
    std::string events_path;      // one line per event
};

// Wires COMn (1 to 4) to a sim line at the next boot, with its script (none: a line
// whose modem answers commands, the carrier up) and its records.
void wire_sim_line(int port, CallScript script = {}, SimRecords records = {});

class SimLine : public pc::line::QueuedLine, private PumpedLine {
public:
    SimLine(CallScript script, const SimRecords& records);
    ~SimLine() override;

    // ---- The test's side ----
    // Everything the program has sent.
    const std::string& sent() const { return sent_; }
    // Queues received bytes at once; the UART takes them at the line rate.
    void send(std::string_view bytes);
    void set_dcd(bool up);
    void set_cts(bool up);
    void set_dsr(bool up);
    void set_ri(bool on);
    bool dtr() const { return modem_.dtr(); }
    bool rts() const { return modem_.rts(); }
    unsigned rate() const { return modem_.rate(); }
    const Frame& frame() const { return modem_.frame(); }
    // Lines such as "1500 ms: DTR off", "1500 ms: rate 2400 8N1", one per event.
    const std::vector<std::string>& events() const { return events_; }
    bool script_done() const { return modem_.script_done(); }
    const HayesModem& modem() const { return modem_; }

    // ---- The UART's side ----
    void write_byte(std::uint8_t byte) override;
    void set_dtr_rts(bool dtr, bool rts) override;
    ModemLines modem_lines() const override { return modem_.lines(); }
    void set_format(unsigned rate, const Frame& frame) override;
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    void close() override;
    std::unique_ptr<LineLoan> lend(std::string* error) override;

private:
    void log_event(Micros at, const std::string& text);
    // The test moved a modem line: the modem takes it now, and the line is serviced soon.
    void move_line(void (HayesModem::*set)(Micros, bool), bool up);
    void take_output();
    void put(std::uint8_t byte);

    // The pump's side (line_pump.h).
    void pump_send(std::string_view bytes) override;
    void pump_receive(Micros now, std::size_t room, std::string* received) override;
    Micros pump_due() const override { return next_due(); }
    void pump_end() override;

    std::string sent_;
    // The script's bytes each stand for a character time on the line: nothing overruns.
    bool changed_ = false;  // the test moved something: service soon
    std::vector<std::string> events_;
    std::FILE* transcript_ = nullptr;   // every byte the program sent
    std::FILE* events_file_ = nullptr;  // one line per event
    HayesModem modem_;
};

// The sim line on COMn after boot, or nullptr when that port has none.
SimLine* sim_line(int port);

}  // namespace sim
