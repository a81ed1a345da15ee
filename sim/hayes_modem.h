// The far end of a line: a Hayes modem and, on the phone line behind it, the caller, both
// played by a call script (call_script.h).
//
// The model has no descriptor and no clock of its own. Its host gives it the time with
// every call, hands it what the program does (bytes, DTR and RTS, rate and frame), takes
// the bytes the modem and the caller send the program (to_program), reads the modem lines,
// and asks next_due() when the model next needs the time. The sim line hosts it in machine
// time (virtual under the virtual clock, so a whole callback with its waits of seconds runs
// in milliseconds); the modem simulator hosts it in real time behind its RFC 2217 server.
//
// The call starts with the caller on line, DCD, CTS and DSR up, as when a BBS hands a call
// to a door: what the program sends is the caller's screen, and the caller's steps run.
// Dropping DTR hangs the modem up: DCD drops, the caller is off line, and what the program
// sends is taken as modem commands. They are echoed (ATE1, the default; ATE0 stops it), and
// each line ending in CR that holds AT is answered OK, in words or as a number (ATV1, the
// default, or ATV0). ATZ resets echo and words; ATH0 and ATH1 put the modem on and off
// hook; S registers (ATS0=0) and & settings (AT&C1) are taken and forgotten, so init
// strings such as ATM1X4V1S0=0H0 are answered OK. ATDT and ATDP with a number are answered
// with the results the script gives for that number, dial-delay apart (the ring time);
// with no entry for it, NO CARRIER. A connect result (a text starting CONNECT, or one of the
// numbers 1, 5, 10, 13, 18, 20, 21 and 25) raises DCD and puts the caller back on line.
// DTR dropped during a dial cancels it. The results of one dial come the script's result
// gap apart (0: together, in one burst). A result is sent as <CR><LF>TEXT<CR><LF>, a number
// as N<CR>; under ATV0 the modem's own words and the standard ones of a script (OK 0,
// CONNECT 1, RING 2, NO CARRIER 3, ERROR 4, CONNECT 1200 5, NO DIALTONE 6, BUSY 7,
// NO ANSWER 8, CONNECT 2400 10, RINGING 11, VOICE 12, CONNECT 9600 13) go as numbers. A
// silent modem answers nothing at all: no echo, no result, no connect.
//
// The settings a modem may be left with, in its stored profile (the script's) or set by a
// command: AT&D0 ignores DTR (a DTR drop hangs nothing up), AT&D2 (the default) hangs up on
// it; AT&C0 shows the carrier always (DCD stays up, hung up or not), AT&C1 (the default)
// shows it as it is. ATZ restores the stored profile. ATI answers the identification
// (kIdentification), AT&V the active and the stored settings ("E1 V1 &C1 &D2"), each a
// line of text before the OK.
//
// A script may start the call idle (no caller on line, DCD down, the modem taking commands),
// and may garble every byte the modem sends, as a modem set to another rate than the port's
// is heard.
//
// The caller types one character per character time of the programmed rate and frame
// (a start bit, the data bits, the parity bit and the stop bits), as on a real line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/line/line.h"
#include "sim/call_script.h"
#include "sim/caller_screen.h"

namespace sim {

// The line's terms, as the UART's side of a line names them.
using pc::kNever;
using pc::Micros;
using pc::line::Frame;
using pc::line::ModemLines;
using pc::line::Parity;

class HayesModem {
public:
    // What ATI answers.
    static constexpr std::string_view kIdentification = "MODEMSIM HAYES MODEL 1";

    // Every event as a log line ("DTR off", "result: OK", "screen: Welcome") with the time
    // it happened. log_screen: whether the caller's screen is logged a line at a time.
    using Log = std::function<void(Micros at, const std::string& text)>;
    HayesModem(CallScript script, Log log, bool log_screen = true);

    // The call starts: the caller is on line, and the script's times count from now.
    void start(Micros now);
    // The call is over (the host's connection closed): the log gets what is left of the
    // caller's screen line.
    void end(Micros now);

    // ---- The program's side ----
    void from_program(Micros now, std::uint8_t byte);
    void set_dtr_rts(Micros now, bool dtr, bool rts);
    void set_format(Micros now, unsigned rate, const Frame& frame);
    // The bytes for the program, oldest first; the host takes them and clears the string.
    std::string& to_program() { return out_; }
    // The modem lines as the modem shows them (DCD up always under AT&C0).
    ModemLines lines() const;

    // ---- A hand on the modem lines (a test's, or a script step's) ----
    void set_dcd(Micros now, bool up);
    void set_cts(Micros now, bool up);
    void set_dsr(Micros now, bool up);
    void set_ri(Micros now, bool on);
    // The caller hangs up by hand (a caller at a terminal): as the script's hangup step.
    void caller_hangs_up(Micros now);

    // ---- Time ----
    // Does what is due at now.
    void advance(Micros now);
    // When the model next needs the time, or kNever.
    Micros next_due() const;

    bool online() const { return online_; }
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    unsigned rate() const { return rate_; }
    const Frame& frame() const { return frame_; }
    // One character on the wire at the programmed rate and frame.
    Micros char_time() const;
    // Whether the caller has done all of the script (the last character of a last send
    // step may still be on the wire).
    bool script_done() const;
    // The caller's step that is waiting, as describe() writes it; empty when the script
    // has run to its end.
    std::string waiting_step() const;

    // How long the modem's phone rings for a ring step.
    static constexpr Micros kRingUs = 2'000'000;

private:
    void note(Micros at, const std::string& text);
    // A modem line moved to `up` ("DCD on"), noted when it changes.
    void move_line(Micros now, bool ModemLines::*line, const char* name, bool up);
    void end_screen_line(Micros now);
    void command_byte(Micros now, char byte);
    void run_command(Micros now);
    // Takes the settings of a command line after its AT; a dial's number (the text after D)
    // in *dial when the line dials.
    void take_settings(Micros now, const std::string& settings, std::string* dial, bool* dials);
    void restore_profile(Micros now);
    // The settings as AT&V shows them: "E1 V1 &C1 &D2".
    std::string settings_text() const;
    // Bytes the modem itself sends the program (its echo, its text and its results).
    void send_from_modem(std::string_view bytes);
    void dial(Micros now, const std::string& what);
    void result_due(Micros now);
    void answer(Micros now, const std::string& result);
    void hang_up(Micros now, const char* why);
    void run_caller(Micros now);

    CallScript script_;
    Log log_;
    bool log_screen_;
    Micros start_ = 0;

    ModemLines lines_{true, true, true, false};
    bool dtr_ = false;
    bool rts_ = false;
    unsigned rate_ = 0;
    Frame frame_;
    bool online_ = true;
    std::string out_;

    // The modem.
    bool echo_ = true;
    bool verbose_ = true;
    bool dtr_hangs_up_ = true;     // AT&D2; AT&D0 ignores DTR
    bool carrier_always_ = false;  // AT&C0
    std::string command_;
    std::vector<std::string> info_;  // the current command's text lines (ATI, AT&V)
    std::string stored_;             // the stored profile's settings, as AT&V shows them
    std::vector<bool> dial_used_;
    std::deque<std::string> results_;
    Micros next_result_at_ = kNever;
    std::size_t next_timed_ = 0;

    // The caller.
    CallerScreen screen_;
    std::size_t step_ = 0;
    bool step_started_ = false;
    std::size_t typed_ = 0;  // characters of the current send step typed
    Micros step_due_ = 0;    // when the current timed step goes on
};

// Whether a modem result puts the modem on line: a text starting CONNECT, or one of the
// numeric connect codes 1, 5, 10, 13, 18, 20, 21 and 25.
bool is_connect_result(std::string_view result);

}  // namespace sim
