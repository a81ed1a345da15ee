// Two nodes started at the same moment on one door directory, fifty times: two real door
// processes let go through one gate, each on its own network serial port. The busy file is
// made with DOS's create-new, so exactly one passes each time and the other refuses its
// caller; both write the one activity log at once, and no line of it is lost or torn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "door/activity_log.h"
#include "tests/e2e/door_launch.h"
#include "tests/e2e/serial_peer.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"

namespace {

using testing_support::crlf_lines;
using testing_support::host_exists;
using testing_support::read_file;

constexpr int kRounds = 50;
constexpr const char* kRefusal = "Another NODE is using Quorix right now. Please try it again";

TEST(TwoNodes, StartedAtOnceExactlyOnePassesAndTheLogKeepsEveryLineWhole) {
    testing_support::TempDir dir;
    mkbbs::Description bbs = mkbbs::sample();
    bbs.drives = {{'C', dir / "c"}};
    testing_support::make_dirs(dir / "c");
    mkbbs::build(bbs);
    int refused_total = 0;
    for (int round = 0; round < kRounds; ++round) {
        e2e::SerialPeer peers[2];
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t doors[2];
        for (int n = 0; n < 2; ++n) {
            e2e::DoorLaunch l;
            l.drive_c = dir / "c";
            l.door_dir = dir / "c/DOOR";
            l.com2 = peers[n].setting();
            l.params[0] = "115200";
            l.gate = gate[0];
            l.output = dir / ("node" + std::to_string(n) + ".err");
            doors[n] = e2e::launch_door(l);
        }
        close(gate[0]);
        ASSERT_EQ(write(gate[1], "go", 2), 2);  // both doors start now
        close(gate[1]);
        for (int n = 0; n < 2; ++n) ASSERT_TRUE(peers[n].accept_client(10'000)) << round;
        // One caller is refused; the other door goes on, and its caller hangs up then.
        int refused = -1;
        const long long until = e2e::monotonic_ms() + 15'000;
        while (refused < 0 && e2e::monotonic_ms() < until) {
            for (int n = 0; n < 2 && refused < 0; ++n) {
                peers[n].read_some(5);
                if (peers[n].data().find(kRefusal) != std::string::npos) refused = n;
            }
        }
        ASSERT_GE(refused, 0) << "round " << round << ": no node refused its caller; node 0 saw\n"
                              << peers[0].data() << "\nnode 1 saw\n"
                              << peers[1].data();
        const int passed = 1 - refused;
        peers[passed].close_connection();
        EXPECT_EQ(e2e::wait_door(doors[refused], 15'000), 0) << round;
        EXPECT_EQ(e2e::wait_door(doors[passed], 15'000), 12) << round;
        EXPECT_EQ(peers[passed].data().find(kRefusal), std::string::npos) << round;
        ++refused_total;
        EXPECT_FALSE(host_exists(dir / "c/DOOR/QRIXNODE.BSY")) << round;
    }
    EXPECT_EQ(refused_total, kRounds);
    // Every line of the log is one of the lines these runs write, whole, and each run's
    // lines are all there: the header box once, two starts a round, one caller dropped, two
    // ends. (The node that makes the log writes its box; the other's first lines may come
    // before the box, never into it.)
    const auto lines = crlf_lines(read_file(dir / "c/DOOR/QUORIX10.LOG"));
    std::map<std::string, int> counts;
    for (std::string line : lines) {
        if (line.rfind("Door Activated on ", 0) == 0) line = "Door Activated on ...";
        ++counts[line];
    }
    const std::string banner = " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";
    std::map<std::string, int> expected = {
        {" ", 4 * kRounds},
        {banner, 2 * kRounds},
        {std::string(69, '-'), 4 * kRounds},
        {"Door Activated on ...", 2 * kRounds},
        {"Validation attempt on : JOHN SMITH #123", kRounds},
        {"JOHN SMITH Dropped Carrier on Quorix...", kRounds},
        {"Returning user to KIV MAINMENU", 2 * kRounds},
    };
    for (const std::string& box_line : crlf_lines(door::activity_log_header()))
        ++expected[box_line];
    EXPECT_EQ(counts, expected);
    const std::string log = read_file(dir / "c/DOOR/QUORIX10.LOG");
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "the log ends with a whole line";
}

}  // namespace
