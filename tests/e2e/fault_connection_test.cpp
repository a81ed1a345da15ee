// The network serial port failing under the real door: the RFC 2217 server closing the
// connection in order or resetting it while the door waits at a prompt is a lost carrier,
// seen at once (the door is out, with 12 and its log line, within a second); a server that
// stays connected but says nothing is not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/door_launch.h"
#include "tests/e2e/serial_peer.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing_support::host_exists;
using testing_support::read_file;

struct Rig {
    testing_support::TempDir dir;
    mkbbs::Description bbs = mkbbs::sample();
    e2e::SerialPeer peer;
    pid_t door = -1;

    Rig() {
        bbs.drives = {{'C', dir / "c"}};
        testing_support::make_dirs(dir / "c");
        mkbbs::build(bbs);
    }
    ~Rig() {
        if (door > 0 && waitpid(door, nullptr, WNOHANG) == 0) {
            kill(door, SIGKILL);
            waitpid(door, nullptr, 0);
        }
    }
    void start() {
        e2e::DoorLaunch l;
        l.drive_c = dir / "c";
        l.door_dir = dir / "c/DOOR";
        l.com2 = peer.setting();
        l.output = dir / "door.err";
        door = e2e::launch_door(l);
    }
    std::string log() const { return read_file(dir / "c/DOOR/QUORIX10.LOG"); }
};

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
        EXPECT_THAT(rig.log(), EndsWith("JOHN SMITH Dropped Carrier on Quorix...\r\n"
                                        "Returning user to KIV MAINMENU\r\n" +
                                        std::string(69, '-') + "\r\n \r\n"))
            << what;
        EXPECT_FALSE(host_exists(rig.dir / "c/DOOR/QRIXNODE.BSY")) << what;
    }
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

}  // namespace
