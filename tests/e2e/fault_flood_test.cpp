// A network serial port server that floods the real door while it waits at its first
// question: a gigabyte of data, a subnegotiation without end, endless small subnegotiations,
// endless modem-state notices, endless IAC NOP, endless offers the door refuses while the
// server reads none of its answers. The door reads on through each: afterwards
// it still answers the caller, and the server's close ends it with 12 and its closing lines.
// Data past the receive queue's bound is dropped as an overrun, which the log counts at log
// level 2; commands and notices cost nothing. A carrier drop told behind a flood that goes on
// ends the door within a second. (Peak memory under each flood is measured in the benchmark
// bench/door_line_flood.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/e2e/peer_door.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t kMB = std::size_t{1} << 20;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

const std::string kClosingLines = "JOHN SMITH Dropped Carrier on Quorix...\r\n";
const std::string kReturning =
    "Returning user to KIV MAINMENU\r\n" + std::string(69, '-') + "\r\n \r\n";

// The sample BBS, at log level 2 (where the log tells the overruns) unless told.
struct FloodRig : e2e::PeerDoor {
    explicit FloodRig(const char* log_level = "2")
        : PeerDoor([log_level](mkbbs::Description& d) { d.config.set("log_level", log_level); }) {}

    // Starts the door and waits for its first question.
    bool at_first_question() {
        start();
        return peer.accept_client(10'000) && peer.wait_for("? (Y/N) ", 15'000) != std::string::npos;
    }

    // `prefix`, then whole `unit`s up to `total` bytes, in pieces of about a megabyte.
    bool flood(const std::string& prefix, const std::string& unit, std::size_t total) {
        std::string piece;
        while (piece.size() < kMB) piece += unit;
        if (!peer.send_raw(prefix)) return false;
        for (std::size_t sent = 0; sent < total; sent += piece.size())
            if (!peer.send_raw(piece)) return false;
        return true;
    }

    // The number of the log's overrun line, or -1 when it has none.
    long long overruns() const {
        const std::string l = log();
        const auto at = l.find("Receive Overrun on COM2: ");
        if (at == std::string::npos) return -1;
        long long n = -1;
        std::sscanf(l.c_str() + at, "Receive Overrun on COM2: %lld bytes came faster than 2400 bps",
                    &n);
        return n;
    }
};

struct Flood {
    const char* what;
    std::string prefix;
    std::string unit;
    std::size_t total;
    std::string then;  // after the flood, before the caller answers
};

struct Outcome {
    bool flooded = false;
    bool answered = false;  // the door asked its next question after the flood
    int code = -1;
    std::string log;
    long long overruns = -1;
    bool busy_file_left = true;
    std::string err;
};

Outcome run_flood(const Flood& f) {
    Outcome o;
    FloodRig rig;
    if (!rig.at_first_question()) return o;
    o.flooded = rig.flood(f.prefix, f.unit, f.total) && rig.peer.send_raw(f.then);
    // The caller answers once what the queue held has gone by (a byte right behind a flood
    // is lost with it): the door goes on to its next question.
    usleep(3'000'000);
    const std::size_t from = rig.peer.data().size();
    rig.peer.send("Y");
    o.answered = rig.peer.wait_for("Continue ? (Y/N) ", 30'000, from) != std::string::npos;
    rig.peer.close_connection();
    o.code = rig.finish(15'000);
    o.log = rig.log();
    o.overruns = rig.overruns();
    o.busy_file_left = rig.busy_file_left();
    o.err = testing_support::read_file(rig.dir / "door.err");
    return o;
}

TEST(PeerFlood, UnderEveryFloodTheDoorReadsOnAndEndsWith12AtTheClose) {
    const std::size_t gigabyte = 1024 * kMB;
    const Flood floods[] = {
        {"a gigabyte of data", "", "x", gigabyte, ""},
        // Cut off by a command at last, as a command inside a subnegotiation does.
        {"a subnegotiation without end", bytes({255, 250, 44}), "v", gigabyte, bytes({255, 241})},
        {"endless small subnegotiations", "", bytes({255, 250, 24, 1, 255, 240}), 64 * kMB, ""},
        {"endless modem-state notices", "", bytes({255, 250, 44, 107, 0xB0, 255, 240}), 64 * kMB,
         ""},
        {"endless IAC NOP", "", bytes({255, 241}), 64 * kMB, ""},
        // Each refused with DONT, while the server reads nothing of it until it has done.
        {"endless offers refused, the answers never read", "", bytes({255, 251, 1}), 64 * kMB, ""},
    };
    std::vector<Outcome> outcomes(std::size(floods));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(floods); ++i)
        runs.emplace_back([&o = outcomes[i], &f = floods[i]] { o = run_flood(f); });
    for (std::thread& t : runs) t.join();
    for (std::size_t i = 0; i < std::size(floods); ++i) {
        const Flood& f = floods[i];
        const Outcome& o = outcomes[i];
        ASSERT_TRUE(o.flooded) << f.what << ": the door stopped reading\n" << o.err;
        EXPECT_TRUE(o.answered) << f.what << ": the door did not go on after the flood";
        EXPECT_EQ(o.code, 12) << f.what << "\n" << o.err;
        EXPECT_THAT(o.log, HasSubstr(kClosingLines)) << f.what;
        EXPECT_THAT(o.log, EndsWith(kReturning)) << f.what;
        EXPECT_FALSE(o.busy_file_left) << f.what;
        if (f.unit == "x") {
            // Every byte past the queue's second (240 bytes at 2400 bps) and the few the UART
            // took meanwhile was dropped and counted, between the carrier line and the return.
            const auto total = static_cast<long long>(f.total);
            EXPECT_GE(o.overruns, total - 64 * 1024) << f.what;
            EXPECT_LE(o.overruns, total - 240) << f.what;
            EXPECT_THAT(o.log, HasSubstr(kClosingLines + "Receive Overrun on COM2: ")) << f.what;
        } else {
            EXPECT_EQ(o.overruns, -1) << f.what << ": commands are no data to overrun\n" << o.log;
        }
    }
}

TEST(PeerFlood, AtLogLevel1TheOverrunsAreNotLogged) {
    FloodRig rig("1");
    ASSERT_TRUE(rig.at_first_question());
    ASSERT_TRUE(rig.flood("", "x", 4 * kMB));
    rig.peer.close_connection();
    EXPECT_EQ(rig.finish(15'000), 12);
    EXPECT_EQ(rig.overruns(), -1) << rig.log();
    EXPECT_THAT(rig.log(), EndsWith(kClosingLines + kReturning));
}

TEST(PeerFlood, ACarrierDropToldBehindAFloodThatGoesOnEndsTheDoorWithinASecond) {
    FloodRig rig;
    ASSERT_TRUE(rig.at_first_question());
    std::atomic<long long> told_at{0};
    // 256 MB of data, the carrier's drop (CTS and DSR stay up), then data for as long as the
    // door takes it.
    std::thread server([&] {
        if (!rig.flood("", "x", 256 * kMB)) return;
        if (!rig.peer.send_raw(bytes({255, 250, 44, 107, 0x30, 255, 240}))) return;
        told_at = e2e::monotonic_ms();
        const std::string piece(kMB, 'x');
        while (rig.peer.send_raw(piece)) {
        }
    });
    const int code = rig.finish(30'000);
    const long long ended_at = e2e::monotonic_ms();
    server.join();  // the door's end closed the connection
    ASSERT_NE(told_at.load(), 0) << "the door stopped reading before the carrier's drop";
    EXPECT_EQ(code, 12);
    const long long out_ms = ended_at - told_at;
    std::printf("carrier dropped behind a flood: the door was out %lld ms later\n", out_ms);
    EXPECT_LT(out_ms, 1000) << "the drop took " << out_ms << " ms to be seen";
    EXPECT_THAT(rig.log(), HasSubstr(kClosingLines + "Receive Overrun on COM2: "));
    EXPECT_THAT(rig.log(), EndsWith(kReturning));
    EXPECT_FALSE(rig.busy_file_left());
}

}  // namespace
