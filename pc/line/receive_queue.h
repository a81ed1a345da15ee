// The bytes a line has received that its UART has not taken yet, oldest first: the one
// receive queue of every line. Bytes come in through put() alone, so that is where the bound
// on what waits goes.
//
// The UART takes one byte a character time, so a far end that sends faster than the line's
// rate (a flood from a network peer) would make the queue grow without end. It holds about a
// second of the line's rate (never less than the door driver's 128-byte ring); bytes that
// come while it is full are dropped, as a UART drops the bytes nobody reads in time, and
// counted as an overrun. The line goes on reading meanwhile, so what comes behind the data
// (a modem-state notice, the far end's close) is seen at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line/line.h"

namespace pc::line {

class ReceiveQueue {
public:
    // The least the queue holds: the door driver's receive ring.
    static constexpr std::size_t kAtLeast = 128;
    // No bound: for a far end that paces its bytes at the line's rate itself (the test
    // modem, whose script's bytes each stand for one character time).
    static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

    ReceiveQueue() = default;
    explicit ReceiveQueue(std::size_t bound) : bound_(bound) {}

    // The bound follows the line's rate and frame: the bytes of one second.
    void set_rate(unsigned rate, const Frame& frame);
    std::size_t bound() const { return bound_; }

    // Received bytes, after those already waiting; what does not fit is dropped.
    void put(std::string_view bytes);
    // Bytes put() has dropped since the line was opened.
    std::uint64_t overruns() const { return overruns_; }

    bool byte_waiting() const { return next_ < bytes_.size(); }
    // Takes the oldest waiting byte; only while byte_waiting().
    std::uint8_t read_byte();

    // Drops every waiting byte.
    void clear();

    // Appends up to at_most waiting bytes to *to (a pump handing them to a program on the
    // line), oldest first, and drops them here; the rest go on waiting.
    void hand_over(std::string* to, std::size_t at_most = std::string::npos);

private:
    std::string bytes_;
    std::size_t next_ = 0;             // bytes_ holds its waiting bytes from here
    std::size_t bound_ = 115200 / 10;  // until the UART sets the rate: a second at 115200 8N1
    std::uint64_t overruns_ = 0;
};

}  // namespace pc::line
