#include "pc/line/receive_queue.h"

#include <algorithm>

namespace pc::line {

void ReceiveQueue::set_rate(unsigned rate, const Frame& frame) {
    const auto per_second = static_cast<std::size_t>(rate / static_cast<unsigned>(frame.bits()));
    bound_ = std::max(kAtLeast, per_second);
}

void ReceiveQueue::put(std::string_view bytes) {
    const std::size_t waiting = bytes_.size() - next_;
    const std::size_t room = waiting < bound_ ? bound_ - waiting : 0;
    const std::size_t taken = std::min(room, bytes.size());
    overruns_ += bytes.size() - taken;
    if (taken == 0) return;
    bytes_.erase(0, next_);
    next_ = 0;
    bytes_.append(bytes.data(), taken);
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

void ReceiveQueue::hand_over(std::string* to, std::size_t at_most) {
    const std::size_t n = std::min(at_most, bytes_.size() - next_);
    to->append(bytes_, next_, n);
    next_ += n;
    if (next_ == bytes_.size()) clear();
}

}  // namespace pc::line
