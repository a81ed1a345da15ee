// The descriptor stream over a socket pair: writes go at once while the descriptor takes
// them and queue (with POLLOUT asked for) only when it does not, reads take what is there,
// the far end going away is seen on either side, and power-down lingers for the queue.
#include "pc/line/fd_stream.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

class FdStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        const int small = 4096;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        stream_ = std::make_unique<pc::line::FdStream>(fds[0]);
        peer_ = fds[1];
    }
    void TearDown() override {
        stream_.reset();
        if (peer_ >= 0) close(peer_);
    }
    // All the peer can read now.
    std::string peer_reads() {
        std::string got;
        char buf[65536];
        for (ssize_t n; (n = read(peer_, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    }
    std::unique_ptr<pc::line::FdStream> stream_;
    int peer_ = -1;
};

TEST_F(FdStreamTest, WritesGoAtOnceAndQueueOnlyWhatTheDescriptorDoesNotTake) {
    stream_->write("AT\r");
    EXPECT_FALSE(stream_->has_queued());
    EXPECT_EQ(stream_->wait_events(), POLLIN) << "no POLLOUT while nothing waits";
    EXPECT_EQ(peer_reads(), "AT\r");

    std::string big;
    for (int i = 0; i < 200'000; ++i) big.push_back(static_cast<char>('a' + i % 26));
    stream_->write(big);
    ASSERT_TRUE(stream_->has_queued()) << "a full socket takes only part";
    EXPECT_EQ(stream_->wait_events(), POLLIN | POLLOUT);
    stream_->write("tail");  // behind the queue, in order
    std::string got;
    for (int i = 0; i < 10'000 && stream_->has_queued(); ++i) {
        got += peer_reads();
        stream_->flush();
    }
    got += peer_reads();
    EXPECT_FALSE(stream_->has_queued());
    EXPECT_EQ(stream_->wait_events(), POLLIN);
    EXPECT_EQ(got, big + "tail");
}

TEST_F(FdStreamTest, ReadsWhatIsThereAndSeesTheFarEndGo) {
    std::string in;
    EXPECT_TRUE(stream_->read(&in));
    EXPECT_EQ(in, "") << "nothing there";
    ASSERT_EQ(write(peer_, "OK\r\n", 4), 4);
    EXPECT_TRUE(stream_->read(&in));
    EXPECT_EQ(in, "OK\r\n");
    ASSERT_EQ(write(peer_, "last", 4), 4);
    close(peer_);
    peer_ = -1;
    EXPECT_TRUE(stream_->read(&in)) << "a short read took all there was ...";
    EXPECT_EQ(in, "OK\r\nlast");
    EXPECT_FALSE(stream_->read(&in)) << "... and the next one sees the end";
    EXPECT_TRUE(stream_->gone());
    EXPECT_FALSE(stream_->is_open());
    stream_->write("lost");  // nothing to write to, and no harm
    EXPECT_FALSE(stream_->has_queued());
}

TEST_F(FdStreamTest, AWriteToAFarEndThatHasGoneClosesTheStreamWithoutASignal) {
    close(peer_);
    peer_ = -1;
    stream_->write("x");  // SIGPIPE would end the test here
    EXPECT_TRUE(stream_->gone());
    EXPECT_EQ(stream_->fd(), -1);
}

TEST_F(FdStreamTest, CloseLingersUntilTheQueueIsTaken) {
    const std::string big(300'000, 'z');
    stream_->write(big);
    ASSERT_TRUE(stream_->has_queued());
    std::string got;
    std::thread reader([&] {
        for (int i = 0; i < 2000 && got.size() < big.size(); ++i) {
            pollfd p{peer_, POLLIN, 0};
            poll(&p, 1, 5);
            got += peer_reads();
        }
    });
    stream_->close(2000);
    reader.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_FALSE(stream_->gone()) << "closed by us, not lost";
}

// A far end that sends without end cannot hold one read: each read takes at most
// kReadLimit bytes and the rest waits for the next. One that takes nothing cannot grow the
// queue: a write behind a full queue is dropped whole and counted, and the rest of a write
// begun is queued whole, so nothing is cut.
TEST_F(FdStreamTest, AReadTakesABoundedAmountAndTheQueueHasABound) {
    constexpr std::size_t kLimit = pc::line::FdStream::kReadLimit;
    // The far end sends until it has sent everything or the reading below has given up.
    std::jthread sender([this](std::stop_token reader_done) {
        const std::string flood(3 * kLimit, 'f');
        std::size_t sent = 0;
        while (sent < flood.size() && !reader_done.stop_requested()) {
            const ssize_t n = write(peer_, flood.data() + sent, flood.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else {
                pollfd room{peer_, POLLOUT, 0};
                poll(&room, 1, 10);
            }
        }
    });
    std::string in;
    for (int i = 0; i < 10'000 && in.size() < 3 * kLimit; ++i) {
        const std::size_t before = in.size();
        EXPECT_TRUE(stream_->read(&in));
        EXPECT_LE(in.size() - before, kLimit);
        if (in.size() == before) {
            pollfd data{stream_->fd(), POLLIN, 0};
            poll(&data, 1, 10);
        }
    }
    sender.request_stop();
    sender.join();
    EXPECT_EQ(in, std::string(3 * kLimit, 'f'));

    // The peer reads nothing from here on.
    constexpr std::size_t kQueue = pc::line::FdStream::kQueueLimit;
    const std::string command = "\xFF\xFA\x2C\x05\x08\xFF\xF0";
    std::size_t written = 0;
    while (stream_->queued() + command.size() <= kQueue) {
        stream_->write(command);
        written += command.size();
    }
    const std::size_t queued = stream_->queued();
    EXPECT_EQ(stream_->dropped(), 0u);
    stream_->write(command);
    EXPECT_EQ(stream_->queued(), queued) << "behind a full queue a write is dropped";
    EXPECT_EQ(stream_->dropped(), command.size());
    std::string got;
    for (int i = 0; i < 10'000 && stream_->has_queued(); ++i) {
        got += peer_reads();
        stream_->flush();
    }
    got += peer_reads();
    std::string whole;
    while (whole.size() < written) whole += command;
    EXPECT_TRUE(got == whole) << "what was queued went out whole, " << got.size() << " of "
                              << written << " bytes";
}

}  // namespace
