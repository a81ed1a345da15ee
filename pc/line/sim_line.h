// The sim line: an in-process peer at the far end of a UART, played by a script that runs
// in machine time (virtual time under the virtual clock), for tests.
//
// A test that runs a whole program writes the script before boot and wires the port
// with "sim":
//
//     pc::line::SimScript script;
//     script.transcript_to(dir / "caller.txt")   // what the program sent, byte by byte
//         .events_to(dir / "line.txt")            // "1500 ms: DTR off" ...
//         .wait_for("calling from?")              // text in what the program sent
//         .type("Y\r")                            // one byte per character time
//         .wait_dtr(false)                        // the program hangs up ...
//         .dcd(false)                             // ... and the modem drops carrier
//         .wait_for("ATDT").wait_ms(200).type("\r\nCONNECT 2400\r\n").dcd(true)
//         .wait_for("password").hang_up();        // the caller leaves
//     pc::line::set_sim_script(2, std::move(script));
//     settings.com[1] = "sim";
//     pc::boot(settings);
//
// Steps run one after the other. wait_for searches what the program sent, byte for byte
// (escape sequences included), after the end of the previous match, so a prompt sent
// twice is waited for twice. When the script has
// run out the line keeps its state; a line without a script holds DCD, CTS and DSR up.
// The transcript and events files are written through as things happen, so a parent
// process can read them after a child that ended with _exit.
//
// In-process tests reach the line with sim_line(port) after boot: they can read what was
// sent, push received bytes, move the modem lines and look at DTR, RTS and the rate.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line/line.h"

namespace pc::line {

class SimScript {
public:
    SimScript& wait_for(std::string_view text);
    SimScript& type(std::string_view bytes);
    SimScript& wait_ms(unsigned ms);
    SimScript& dcd(bool up);
    SimScript& cts(bool up);
    SimScript& wait_dtr(bool up);
    // Drops DCD and ends the script: the caller has gone.
    SimScript& hang_up();

    SimScript& transcript_to(std::string host_path);
    SimScript& events_to(std::string host_path);

private:
    friend class SimLine;
    enum class Op { wait_for, type, wait_ms, dcd, cts, wait_dtr, hang_up };
    struct Step {
        Op op;
        std::string text;
        unsigned value = 0;
    };
    std::vector<Step> steps_;
    std::string transcript_path_;
    std::string events_path_;
};

// Sets the script of the sim line on COMn (1 to 4) for the next boot.
void set_sim_script(int port, SimScript script);

class SimLine : public Line {
public:
    explicit SimLine(SimScript script);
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
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    unsigned rate() const { return rate_; }
    const Frame& frame() const { return frame_; }
    // Lines such as "1500 ms: DTR off", "1500 ms: rate 2400 8N1", one per change.
    const std::vector<std::string>& events() const { return events_; }
    bool script_done() const { return step_ >= script_.steps_.size(); }

    // ---- The UART's side ----
    void write_byte(std::uint8_t byte) override;
    bool byte_waiting() const override { return !rx_.empty(); }
    std::uint8_t read_byte() override;
    void set_dtr_rts(bool dtr, bool rts) override;
    ModemLines modem_lines() const override { return lines_; }
    void set_format(unsigned rate, const Frame& frame) override;
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    void close() override;

private:
    void log_event(const std::string& text);
    Micros char_time() const;
    void run_script(Micros now);

    SimScript script_;
    std::size_t step_ = 0;
    std::size_t typed_ = 0;  // bytes of the current type step delivered
    Micros step_due_ = 0;    // when the current timed step may go on
    bool step_started_ = false;
    std::size_t search_from_ = 0;  // wait_for looks at sent_ from here

    std::string sent_;
    std::deque<std::uint8_t> rx_;
    ModemLines lines_{true, true, true, false};
    bool dtr_ = false;
    bool rts_ = false;
    unsigned rate_ = 0;
    Frame frame_;
    bool changed_ = false;  // the test moved something: service soon
    std::vector<std::string> events_;
    int transcript_fd_ = -1;
    int events_fd_ = -1;
};

// The sim line on COMn after boot, or nullptr when that port has none.
SimLine* sim_line(int port);

// Opens the sim line of COMn with the script set for it (for open_line).
std::unique_ptr<Line> open_sim_line(int port);

}  // namespace pc::line
