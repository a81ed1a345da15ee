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

// The queue holds a second of the line's rate, never less than the driver's ring; what comes
// while it is full is dropped, newest first, and counted.
TEST(ReceiveQueue, HoldsASecondOfTheRateAndCountsWhatItDrops) {
    using pc::line::Frame;
    using pc::line::Parity;
    const struct {
        unsigned rate;
        Frame frame;
        std::size_t bound;
    } cases[] = {
        {2400, {8, Parity::none, 1}, 240},      // 10 bits a character
        {115200, {7, Parity::even, 2}, 10472},  // 11 bits a character
        {300, {8, Parity::none, 1}, 128},       // 30 a second: the ring's 128
        {50, {5, Parity::none, 1}, 128},
    };
    for (const auto& c : cases) {
        ReceiveQueue q;
        q.set_rate(c.rate, c.frame);
        EXPECT_EQ(q.bound(), c.bound) << c.rate;
        std::string in;
        for (std::size_t i = 0; i < c.bound + 50; ++i)
            in.push_back(static_cast<char>('a' + i % 26));
        q.put(in.substr(0, 10));
        q.put(in.substr(10));  // fills up in the middle of a put
        EXPECT_EQ(q.overruns(), 50u) << c.rate;
        q.read_byte();
        q.read_byte();
        q.put("XYZ");  // room for two
        EXPECT_EQ(q.overruns(), 51u) << c.rate;
        EXPECT_EQ(read_all(q), in.substr(2, c.bound - 2) + "XY") << c.rate << ": oldest first";
        q.put("after");
        EXPECT_EQ(read_all(q), "after") << c.rate << ": an empty queue takes bytes again";
    }
}

TEST(ReceiveQueue, HandOverPassesOnAtMostWhatItIsAskedFor) {
    ReceiveQueue q;
    q.put("abcdef");
    std::string pumped;
    q.hand_over(&pumped, 4);
    EXPECT_EQ(pumped, "abcd");
    q.put("gh");
    q.hand_over(&pumped, 0);
    EXPECT_EQ(pumped, "abcd");
    q.hand_over(&pumped);
    EXPECT_EQ(pumped, "abcdefgh");
    EXPECT_FALSE(q.byte_waiting());
}

}  // namespace
