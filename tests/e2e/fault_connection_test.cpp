// The network serial port failing under the real door: the RFC 2217 server closing the
// connection in order or resetting it while the door waits at a prompt, or at any step of the
// callback's dialing, is a lost carrier, seen at once (the door is out, with 12 and its log
// lines, within a second); a server that stays connected but says nothing is not, at a
// prompt or while the dialer waits for the modem's answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/door_launch.h"
#include "tests/e2e/peer_door.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::host_exists;
using testing_support::read_file;

using Rig = e2e::PeerDoor;

TEST(ConnectionLost, AClosedOrResetConnectionIsALostCarrierSeenWithinASecond) {
    for (const bool reset : {false, true}) {
        const char* what = reset ? "reset" : "closed in order";
        Rig rig;
        rig.start();
        ASSERT_TRUE(rig.peer.accept_client(10'000)) << what;
        ASSERT_NE(rig.peer.wait_for("? (Y/N) ", 15'000), std::string::npos) << rig.peer.data();
        usleep(500'000);  // the door waits at its prompt
        const long long lost_at = e2e::monotonic_ms();
        rig.peer.close_connection(reset);
        const int code = e2e::wait_door(rig.door, 15'000);
        const long long out_ms = e2e::monotonic_ms() - lost_at;
        rig.door = -1;
        EXPECT_EQ(code, 12) << what;
        std::printf("connection %s: the door was out %lld ms later\n", what, out_ms);
        EXPECT_LT(out_ms, 1000) << what << ": the loss took " << out_ms << " ms to be seen";
        // The line before the reason's says what happened to the line.
        const std::string cause = "COM2: 127.0.0.1:" + std::to_string(rig.peer.port()) +
                                  " closed the connection" +
                                  (reset ? " (Connection reset by peer)" : "");
        EXPECT_THAT(rig.log(), EndsWith(cause +
                                        "\r\nJOHN SMITH Dropped Carrier on Quorix...\r\n"
                                        "Returning user to KIV MAINMENU\r\n" +
                                        std::string(69, '-') + "\r\n \r\n"))
            << what;
        EXPECT_THAT(read_file(rig.dir / "c/DOOR/Quorix.Err"), HasSubstr(cause + "\r\n")) << what;
        EXPECT_FALSE(host_exists(rig.dir / "c/DOOR/QRIXNODE.BSY")) << what;
    }
}

// A server that agreed to COM-PORT-OPTION but never tells the modem lines: they are down,
// so the door's first wait ends with 12, and the log says why. (The opening screen waits out
// the transmit ring's stall first, CTS being down too: some seconds.)
TEST(ConnectionLost, AServerThatTellsNoModemStateLeavesTheCarrierDown) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(rig.peer.accept_client(10'000, false));
    EXPECT_EQ(rig.finish(40'000), 12);
    const std::string cause = "COM2: 127.0.0.1:" + std::to_string(rig.peer.port()) +
                              " told no modem state: DCD, DSR and CTS taken as down";
    EXPECT_THAT(rig.log(), HasSubstr(cause + "\r\nJOHN SMITH Dropped Carrier on Quorix...\r\n"));
    EXPECT_THAT(read_file(rig.dir / "c/DOOR/Quorix.Err"), HasSubstr(cause + "\r\n"));
    EXPECT_FALSE(rig.busy_file_left());
}

TEST(ConnectionLost, AServerThatStaysConnectedButSilentIsNoLostCarrier) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(rig.peer.accept_client(10'000));
    ASSERT_NE(rig.peer.wait_for("? (Y/N) ", 15'000), std::string::npos) << rig.peer.data();
    // Three seconds of nothing at all: no data, no modem state, no telnet.
    usleep(3'000'000);
    EXPECT_EQ(waitpid(rig.door, nullptr, WNOHANG), 0) << "the door ended on a silent line";
    // The caller is still there and answers; the door goes on to the next question.
    rig.peer.send("Y");
    EXPECT_NE(rig.peer.wait_for("Please Wait, Verifying", 15'000), std::string::npos)
        << rig.peer.data();
    rig.peer.close_connection();
    EXPECT_EQ(e2e::wait_door(rig.door, 15'000), 12);
    rig.door = -1;
}

// The caller approves the callback; the server then plays a modem that hangs up when the
// door drops DTR (the carrier goes, DSR and CTS stay up) and answers nothing.
void approve_the_callback(Rig& rig) {
    ASSERT_TRUE(rig.peer.accept_client(10'000));
    ASSERT_NE(rig.peer.wait_for("? (Y/N) ", 15'000), std::string::npos) << rig.peer.data();
    rig.peer.send("Y");
    ASSERT_NE(rig.peer.wait_for("Continue ? (Y/N) ", 15'000), std::string::npos) << rig.peer.data();
    rig.peer.send("Y");
    // The peer drops the carrier as the door drops DTR; the door then busies the modem.
    ASSERT_NE(rig.peer.wait_for("ATH1\r", 15'000), std::string::npos) << rig.peer.data();
}

TEST(ConnectionLost, AtEachStepOfDialingTheDoorEndsWith12WithinASecond) {
    const struct {
        const char* step;
        const char* sent;  // the door has sent this to the modem ...
        int after_ms;      // ... and this much later the connection goes
    } steps[] = {
        {"at ATH1", "ATH1\r", 0},
        {"at the init string", "ATM1X4V1S0=0H0\r", 0},
        {"at ATDT", "ATDT123-4567\r\n", 0},
        {"in the wait for a result", "ATDT123-4567\r\n", 3000},
    };
    struct Outcome {
        std::string what;
        bool reached = false;
        int code = -1;
        long long out_ms = -1;
        std::string log;
        bool busy_file_left = true;
    };
    std::vector<Outcome> outcomes;
    for (const auto& s : steps)
        for (const bool reset : {false, true}) {
            Outcome o;
            o.what = std::string(s.step) + (reset ? ", reset" : ", closed in order");
            outcomes.push_back(o);
        }
    // The runs side by side: each spends its time in the dialer's waits.
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        runs.emplace_back([&o = outcomes[i], &s = steps[i / 2], reset = i % 2 == 1] {
            Rig rig;
            rig.start();
            approve_the_callback(rig);
            if (rig.peer.wait_for(s.sent, 15'000) == std::string::npos) return;
            o.reached = true;
            usleep(static_cast<useconds_t>(s.after_ms) * 1000);
            const long long lost_at = e2e::monotonic_ms();
            rig.peer.close_connection(reset);
            o.code = e2e::wait_door(rig.door, 15'000);
            o.out_ms = e2e::monotonic_ms() - lost_at;
            rig.door = -1;
            o.log = rig.log();
            o.busy_file_left = host_exists(rig.dir / "c/DOOR/QRIXNODE.BSY");
        });
    }
    for (std::thread& t : runs) t.join();
    for (const Outcome& o : outcomes) {
        ASSERT_TRUE(o.reached) << o.what << ": the door never got there";
        EXPECT_EQ(o.code, 12) << o.what;
        std::printf("connection %s: the door was out %lld ms later\n", o.what.c_str(), o.out_ms);
        EXPECT_LT(o.out_ms, 1000) << o.what << ": the loss took " << o.out_ms << " ms to be seen";
        EXPECT_THAT(o.log, HasSubstr("Started Dialing 123-4567 at ")) << o.what;
        EXPECT_THAT(o.log, EndsWith("JOHN SMITH Dropped Carrier on Quorix...\r\n"
                                    "Returning user to KIV MAINMENU\r\n" +
                                    std::string(69, '-') + "\r\n \r\n"))
            << o.what;
        EXPECT_FALSE(o.busy_file_left) << o.what;
    }
}

TEST(ConnectionLost, AModemThatStaysSilentWhileTheLineIsUpIsWaitedFor) {
    Rig rig;
    rig.start();
    approve_the_callback(rig);
    ASSERT_NE(rig.peer.wait_for("ATDT123-4567\r\n", 15'000), std::string::npos) << rig.peer.data();
    // The dialer's two seconds after the dial, then five seconds of waiting for an answer
    // that never comes: the modem is there (DSR and CTS up) and silent.
    usleep(7'000'000);
    EXPECT_EQ(waitpid(rig.door, nullptr, WNOHANG), 0) << "the door ended on a silent modem";
    EXPECT_THAT(rig.log(), Not(HasSubstr("Dropped Carrier")));
    rig.peer.close_connection();
    EXPECT_EQ(e2e::wait_door(rig.door, 15'000), 12);
    rig.door = -1;
}

}  // namespace
