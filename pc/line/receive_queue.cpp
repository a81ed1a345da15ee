#include "pc/line/receive_queue.h"

namespace pc::line {

void ReceiveQueue::put(std::string_view bytes) {
    bytes_.erase(0, next_);
    next_ = 0;
    bytes_ += bytes;
}

std::uint8_t ReceiveQueue::read_byte() {
    const auto b = static_cast<std::uint8_t>(bytes_[next_++]);
    if (next_ == bytes_.size()) clear();
    return b;
}

void ReceiveQueue::clear() {
    bytes_.clear();
    next_ = 0;
}

void ReceiveQueue::hand_over(std::string* to) {
    to->append(bytes_, next_, std::string::npos);
    clear();
}

}  // namespace pc::line
