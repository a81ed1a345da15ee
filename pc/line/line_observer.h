// What a line tells an observer (the call recorder) of its own talk with the far end, beyond
// the UART's side that every line has: the network serial port's telnet commands, both ways,
// as the telnet codec finds and sends them.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::line {

class LineObserver {
public:
    virtual ~LineObserver() = default;
    // A telnet command sent to the far end (sent) or received from it: a negotiation (verb
    // WILL, WONT, DO or DONT, with its option), a subnegotiation (verb SB, its option and
    // value, IAC doubling undone), or another command (verb NOP, BRK ..., option 0).
    virtual void telnet(bool sent, std::uint8_t verb, std::uint8_t option,
                        std::string_view value) = 0;
};

}  // namespace pc::line
