// Two nodes started at the same moment on one door directory, fifty times (ten rounds on
// each of five door directories, side by side): two real door processes let go through one
// gate, each on its own network serial port. The busy file is made with DOS's create-new
// and held with a record lock, so exactly one passes each time and the other refuses its
// caller; both write the one activity log at once, and no line of it is lost or torn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "door/activity_log.h"
#include "tests/e2e/door_launch.h"
#include "tests/e2e/node_rounds.h"
#include "tests/e2e/serial_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::crlf_lines;
using testing_support::host_exists;
using testing_support::read_file;

constexpr int kTrees = 5;           // door directories, each in a process of its own
constexpr int kRoundsPerTree = 10;  // fifty rounds in all
constexpr const char* kRefusal = "Another NODE is using Quorix right now. Please try it again";

// Every line of one tree's log is one of the lines its runs write, whole, and each run's
// lines are all there: the header box once, two starts a round, one caller dropped (with
// the line before it that says the server closed the connection), two ends. (The node that makes
// the log writes its box; the other's first lines may come before the box, never into it.)
void check_log(const std::string& log, const std::string& root) {
    const auto lines = crlf_lines(log);
    std::map<std::string, int> counts;
    for (std::string line : lines) {
        if (line.rfind("Door Activated on ", 0) == 0) line = "Door Activated on ...";
        // The peer closes in order or, with data unread, resets: its port varies.
        if (line.rfind("COM2: 127.0.0.1:", 0) == 0 &&
            line.find(" closed the connection") != line.npos)
            line = "COM2: 127.0.0.1:... closed the connection";
        ++counts[line];
    }
    const std::string banner = " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";
    std::map<std::string, int> expected = {
        {" ", 4 * kRoundsPerTree},
        {banner, 2 * kRoundsPerTree},
        {std::string(69, '-'), 4 * kRoundsPerTree},
        {"Door Activated on ...", 2 * kRoundsPerTree},
        {"Validation attempt on : JOHN SMITH #123", kRoundsPerTree},
        {"COM2: 127.0.0.1:... closed the connection", kRoundsPerTree},
        {"JOHN SMITH Dropped Carrier on Quorix...", kRoundsPerTree},
        {"Returning user to KIV MAINMENU", 2 * kRoundsPerTree},
    };
    for (const std::string& box_line : crlf_lines(door::activity_log_header()))
        ++expected[box_line];
    EXPECT_EQ(counts, expected) << root;
    EXPECT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n")
        << root << ": the log ends with a whole line";
}

// One round on the door directory under root: two doors let go at once; "" when exactly one
// refused its caller and the other went on, else what went wrong.
std::string run_round(const std::string& root) {
    e2e::SerialPeer peers[2];
    int gate[2];
    if (pipe(gate) != 0) return "no pipe";
    pid_t doors[2];
    for (int n = 0; n < 2; ++n) {
        e2e::DoorLaunch l;
        l.drive_c = root + "/c";
        l.door_dir = root + "/c/DOOR";
        l.com2 = peers[n].setting();
        l.params[0] = "115200";
        l.gate = gate[0];
        l.output = root + "/node" + std::to_string(n) + ".err";
        doors[n] = e2e::launch_door(l);
    }
    close(gate[0]);
    const bool let_go = write(gate[1], "go", 2) == 2;  // both doors start now
    close(gate[1]);
    if (!let_go || !peers[0].accept_client(10'000) || !peers[1].accept_client(10'000))
        return "the doors did not start";
    // One caller is refused; the other door goes on, and its caller hangs up then.
    int refused = -1;
    const long long until = e2e::monotonic_ms() + 15'000;
    while (refused < 0 && e2e::monotonic_ms() < until) {
        for (int n = 0; n < 2 && refused < 0; ++n) {
            peers[n].read_some(5);
            if (peers[n].data().find(kRefusal) != std::string::npos) refused = n;
        }
    }
    if (refused < 0) {
        std::string why = "no node refused its caller";
        for (int n = 0; n < 2; ++n)
            why += "; node " + std::to_string(n) + " ended with " +
                   std::to_string(e2e::wait_door(doors[n], 0)) + ", wrote\n" +
                   read_file(root + "/node" + std::to_string(n) + ".err") +
                   "\nand its caller saw\n" + peers[n].data();
        return why + "\nQuorix.Err:\n" + read_file(root + "/c/DOOR/Quorix.Err");
    }
    const int passed = 1 - refused;
    peers[passed].close_connection();
    std::string problems;
    if (const int c = e2e::wait_door(doors[refused], 15'000); c != 0)
        problems += "the refused node ended with " + std::to_string(c) + "; ";
    if (const int c = e2e::wait_door(doors[passed], 15'000); c != 12)
        problems += "the passing node ended with " + std::to_string(c) + "; ";
    if (peers[passed].data().find(kRefusal) != std::string::npos)
        problems += "both nodes refused their callers; ";
    if (host_exists(root + "/c/DOOR/QRIXNODE.BSY")) problems += "the busy file was left; ";
    return problems;
}

TEST(TwoNodes, StartedAtOnceExactlyOnePassesAndTheLogKeepsEveryLineWhole) {
    testing_support::TempDir dir;
    const std::vector<std::string> roots = e2e::sample_trees(dir, kTrees);
    const auto problems = e2e::rounds_side_by_side(
        roots, kRoundsPerTree, [](const std::string& root, int) { return run_round(root); },
        240'000);
    for (std::size_t t = 0; t < roots.size(); ++t) {
        EXPECT_EQ(problems[t], "") << roots[t];
        check_log(read_file(roots[t] + "/c/DOOR/QUORIX10.LOG"), roots[t]);
    }
}

}  // namespace
