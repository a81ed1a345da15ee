// The part every line that reads into the one receive queue shares: the UART takes its
// received bytes from the queue (receive_queue.h), a single byte to send goes out as a write
// of one, and the queue's bound follows the rate and frame the UART sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/line/line.h"
#include "pc/line/receive_queue.h"

namespace pc::line {

class QueuedLine : public Line {
public:
    bool byte_waiting() const override { return rx_.byte_waiting(); }
    std::uint8_t read_byte() override { return rx_.read_byte(); }
    std::uint64_t overruns() const override { return rx_.overruns(); }
    void write_byte(std::uint8_t byte) override {
        const char c = static_cast<char>(byte);
        write_bytes(std::string_view(&c, 1));
    }

protected:
    QueuedLine() = default;
    explicit QueuedLine(std::size_t bound) : rx_(bound) {}

    ReceiveQueue rx_;
};

}  // namespace pc::line
