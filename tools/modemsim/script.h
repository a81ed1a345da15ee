// The modem simulator's script: what the modem answers to each dial, what the caller
// types at which prompt, and when the modem lines move. The format is in README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

// The answers to a dial: number (digits only; empty matches any number) and the result
// texts sent one after the other, dial_delay_ms apart.
struct Dial {
    std::string number;
    std::vector<std::string> results;
    bool used = false;
};

enum class Line { dcd, cts };

struct Step {
    enum class Kind { expect, send, wait, set_line, hang_up };
    Kind kind;
    std::string text;  // expect, send
    int ms = 0;        // wait
    Line line = Line::dcd;
    bool up = false;  // set_line
};

struct TimedChange {
    int at_ms;  // after the connection
    Line line;
    bool up;
};

struct Script {
    std::vector<Dial> dials;
    std::vector<Step> caller;
    std::vector<TimedChange> timed;
    int dial_delay_ms = 1000;
    int timeout_s = 300;
};

// Parses script text, adding to *script; false with "line N: ..." in *error.
bool parse_script(std::string_view text, Script* script, std::string* error);

// Whether a result text makes the modem go on line: it starts with CONNECT, or it is one
// of the numeric connect codes 1, 5, 10, 13, 18, 20, 21 and 25.
bool is_connect(const std::string& result);

}  // namespace modemsim
