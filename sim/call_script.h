// The script of a call at the far end of a line: what the modem answers to each dial, what
// the caller on the phone line does, and when the modem lines move. The modem model
// (hayes_modem.h) plays it, hosted by the sim line in machine time and by the modem
// simulator in real time. Tests build a script in code:
//
//     sim::CallScript call;
//     call.dial("555-1234", {"CONNECT 2400"}).dial_delay(500)
//         .expect("calling from?").send("Y\r")   // the caller answers the prompt
//         .expect("password").send("secret\r")    // ... and again after the callback
//         .hang_up();
//
// and the modem simulator reads the same script from text (the format is in
// tools/modemsim/README.md):
//
//     dial "555-1234" "CONNECT 2400"
//     dial-delay 500
//     expect "calling from?" send "Y\r"
//     expect "password" send "secret\r"
//     hangup
//
// The caller's steps run one after the other, across the callback. expect waits for a text
// on the caller's screen: what the program sent while the caller was on line, with escape
// sequences (ANSI colours, cursor moves) left out, so a prompt is found whatever colours it
// was drawn in; each expect looks after the end of the previous match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The answers to a dial of number (digits only; empty answers any number): the results,
// sent one after the other.
struct DialEntry {
    std::string number;
    std::vector<std::string> results;
};

// The modem lines a script moves.
enum class StatusLine { dcd, cts };

// A modem line that moves at_ms after the call started, whatever the caller is doing.
struct TimedChange {
    unsigned at_ms = 0;
    StatusLine line = StatusLine::dcd;
    bool up = false;
};

struct CallStep {
    enum class Kind {
        expect,    // text: wait until it is on the caller's screen
        send,      // text: the caller types it, one character per character time, on line
        wait,      // ms
        set_line,  // line, up: the caller's side moves a modem line
        wait_dtr,  // up: wait until the program's DTR is so
        hang_up,   // the caller hangs up: DCD drops, the modem takes commands again
        ring,      // the modem's phone rings once: RI for the ring, RING to the program
    };
    Kind kind = Kind::wait;
    std::string text;
    unsigned ms = 0;
    StatusLine line = StatusLine::dcd;
    bool up = false;
    std::string origin;  // where the script text has it ("line 4"); empty when built in code
};

struct CallScript {
    std::vector<DialEntry> dials;
    std::vector<CallStep> steps;
    std::vector<TimedChange> timed;
    unsigned dial_delay_ms = 1000;  // from a dial to its first result
    int result_gap_ms = -1;         // between the results of one dial; -1: dial_delay_ms
    unsigned timeout_s = 300;       // the modem simulator's limit for the whole call
    bool modem_silent = false;      // the modem answers nothing at all
    // The modem's bytes reach the program garbled, as from a modem that talks at another
    // rate or frame than the port's: every byte the modem sends is another one.
    bool modem_garbled = false;
    // The call starts with no caller: DCD down and the modem taking commands, as a BBS's
    // modem waits between calls.
    bool starts_idle = false;
    // The modem's stored profile: the settings it starts with and ATZ restores, as AT
    // command letters ("E0V0", "&D0", "&C0"); empty: the factory's (echo on, words,
    // hang-up on DTR, carrier shown as it is).
    std::string profile;

    // ---- The modem ----
    // Entries for one number answer in order, one per dial; an entry for "*" (or "")
    // answers any number not (or no longer) listed, every time. A dial without an entry is
    // answered NO CARRIER; an entry without results is answered with nothing at all.
    CallScript& dial(std::string_view number, std::vector<std::string> results);
    CallScript& dial_delay(unsigned ms);
    CallScript& result_gap(unsigned ms);
    CallScript& stored_profile(std::string_view settings);
    CallScript& silent();
    CallScript& garbled();
    CallScript& idle();
    CallScript& timeout(unsigned seconds);
    CallScript& dcd_at(unsigned ms, bool up);
    CallScript& cts_at(unsigned ms, bool up);

    // ---- The caller's steps ----
    CallScript& expect(std::string_view text);
    CallScript& send(std::string_view text);
    CallScript& wait(unsigned ms);
    CallScript& dcd(bool up);
    CallScript& cts(bool up);
    CallScript& wait_dtr(bool up);
    CallScript& hang_up();
    CallScript& ring();
};

// Parses script text, adding to *script; false with "line N: ..." in *error. The steps
// read remember their line, after source when one is named ("caller.sim line 4").
bool parse_call_script(std::string_view text, CallScript* script, std::string* error,
                       std::string_view source = {});

// A step as the script text writes it, after its origin when it came from text:
// line 4: expect "password: ".
std::string describe(const CallStep& step);

// The digits of a phone number or dial string: "(555) 123-4567" gives 5551234567.
std::string digits_of(std::string_view text);

}  // namespace sim
