// The bytes a line has received that its UART has not taken yet, oldest first: the one
// receive queue of every line. Bytes come in through put() alone, so that is where a bound
// on what waits goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::line {

class ReceiveQueue {
public:
    // Received bytes, after those already waiting.
    void put(std::string_view bytes);

    bool byte_waiting() const { return next_ < bytes_.size(); }
    // Takes the oldest waiting byte; only while byte_waiting().
    std::uint8_t read_byte();

    // Drops every waiting byte.
    void clear();

    // Appends the waiting bytes to *to (a pump taking over the line) and drops them here.
    void hand_over(std::string* to);

private:
    std::string bytes_;
    std::size_t next_ = 0;  // bytes_ holds its waiting bytes from here
};

}  // namespace pc::line
