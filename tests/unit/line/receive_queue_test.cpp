// The receive queue every line keeps for its UART.
#include "pc/line/receive_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::line::ReceiveQueue;

std::string read_all(ReceiveQueue& q) {
    std::string got;
    while (q.byte_waiting()) got.push_back(static_cast<char>(q.read_byte()));
    return got;
}

TEST(ReceiveQueue, BytesComeOutInTheOrderTheyCameInAcrossPuts) {
    ReceiveQueue q;
    EXPECT_FALSE(q.byte_waiting());
    q.put(std::string("ab\0\xFF", 4));
    EXPECT_EQ(q.read_byte(), 'a');
    q.put("cd");  // after a byte has been taken
    EXPECT_EQ(read_all(q), std::string("b\0\xFF"
                                       "cd",
                                       5));
    q.put("e");  // after the queue ran empty
    EXPECT_EQ(read_all(q), "e");
}

TEST(ReceiveQueue, ClearDropsAndHandOverPassesOnWhatIsWaiting) {
    ReceiveQueue q;
    q.put("xyz");
    q.read_byte();
    std::string pumped = "before:";
    q.hand_over(&pumped);
    EXPECT_EQ(pumped, "before:yz");
    EXPECT_FALSE(q.byte_waiting());
    q.put("123");
    q.clear();
    EXPECT_FALSE(q.byte_waiting());
    q.hand_over(&pumped);
    EXPECT_EQ(pumped, "before:yz");
    q.put("4");
    EXPECT_EQ(read_all(q), "4");
}

}  // namespace
