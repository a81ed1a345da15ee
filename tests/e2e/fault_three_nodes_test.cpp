// Three nodes started at the same moment on one door directory, fifty times (two rounds on
// each of 25 door directories, side by side): three real door processes let go through
// one gate, each on a modem simulator of its own whose caller goes all the way to a
// validation. The busy file is held with a record lock for the whole run, so exactly one
// door calls its caller back each time and the others refuse theirs; every record of every
// run is there afterwards, whole: the short notices, the letters, the trashcan lines and
// every line of the activity log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>

#include "door/activity_log.h"
#include "tests/e2e/caller_scripts.h"
#include "tests/e2e/door_launch.h"
#include "tests/e2e/node_rounds.h"
#include "tests/e2e/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::crlf_lines;
using testing_support::host_exists;
using testing_support::read_file;

constexpr int kTrees = 25;         // door directories, each in a process of its own
constexpr int kRoundsPerTree = 2;  // fifty rounds in all
constexpr int kNodes = 3;          // doors started at once in each round
constexpr int kSpreadMs = 1500;    // the starts of a round lie within this
constexpr std::size_t kNotice = 163;
constexpr const char* kRefusal = "Another NODE is using Quorix right now. Please try it again";

// A log line with its clock times and the start's date taken out.
std::string normalised(std::string line) {
    if (line.rfind("Door Activated on ", 0) == 0) return "Door Activated on ...";
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    return std::regex_replace(line, clock, "hh:mm:ss");
}

// The activity log of a tree holds the lines of every run, each whole: the header box once,
// the called-back runs' and the refused runs' lines, and nothing else.
std::string check_log(const std::string& log, int rounds) {
    const std::string hyphens(69, '-');
    const std::string banner = " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";
    const std::vector<std::string> called_back = {" ",
                                                  banner,
                                                  hyphens,
                                                  "Door Activated on ...",
                                                  "Validation attempt on : JOHN SMITH #123",
                                                  "Started Dialing 123-4567 at hh:mm:ss hours",
                                                  "Call reconnected at hh:mm:ss hours.",
                                                  "Final Modem Result=CONNECT 2400",
                                                  "Correct PASSWORD entered",
                                                  "JOHN SMITH #123 Validated using Validation Key "
                                                  "of [~]",
                                                  "EMAIL message successfully sent to user...",
                                                  "Returning user to KIV MAINMENU",
                                                  hyphens,
                                                  " "};
    const std::vector<std::string> refused = {
        " ",     banner, hyphens, "Door Activated on ...", "Returning user to KIV MAINMENU",
        hyphens, " "};
    std::map<std::string, int> expected, counts;
    for (const std::string& line : crlf_lines(door::activity_log_header())) ++expected[line];
    for (const std::string& line : called_back) expected[line] += rounds;
    for (const std::string& line : refused) expected[line] += (kNodes - 1) * rounds;
    for (const std::string& line : crlf_lines(log)) ++counts[normalised(line)];
    std::string problems;
    for (const auto& [line, n] : counts)
        if (expected[line] != n)
            problems += "\"" + line + "\" " + std::to_string(n) + " times, not " +
                        std::to_string(expected[line]) + "\n";
    for (const auto& [line, n] : expected)
        if (n > 0 && counts.count(line) == 0) problems += "\"" + line + "\" missing\n";
    if (log.size() < 2 || log.substr(log.size() - 2) != "\r\n")
        problems += "the log does not end with a whole line\n";
    return problems;
}

// The records validation leaves, after `rounds` validations of JOHN SMITH: two notices each
// (after the sample's one), a letter each in the e-mail board, a trashcan line each.
std::string check_records(const std::string& root, int rounds) {
    std::string problems;
    const std::string notices = read_file(root + "/c/BBS/DATA/SHORTMSG.DAT");
    if (notices.size() != (1 + 2 * static_cast<std::size_t>(rounds)) * kNotice)
        problems += "SHORTMSG.DAT holds " + std::to_string(notices.size()) + " bytes\n";
    const std::string texts[2] = {"Your phone number 555-123-4567 was validated by Quorix v1.0a1",
                                  "Welcome to \"The Friendly Fox BBS\""};
    for (std::size_t i = 1; (i + 1) * kNotice <= notices.size(); ++i) {
        const std::string record = notices.substr(i * kNotice, kNotice);
        const std::string& text = texts[(i - 1) % 2];
        if (record.substr(0, 1 + text.size()) != static_cast<char>(text.size()) + text ||
            record.substr(161) != std::string("\x7B\x00", 2))
            problems += "notice " + std::to_string(i) + " is not whole or out of its place\n";
    }
    std::vector<std::string> letters;
    for (const auto& e : fs::directory_iterator(root + "/c/BBS/MSGS/EMAIL"))
        letters.push_back(read_file(e.path()));
    if (letters.size() != static_cast<std::size_t>(rounds))
        problems += std::to_string(letters.size()) + " letters\n";
    for (const std::string& letter : letters) {
        const std::size_t at = letter.find("Dear John Smith");
        if (at == std::string::npos ||
            letter.find("Dear John Smith", at + 1) != std::string::npos ||
            letter.size() != letters.front().size())
            problems += "a letter is not one whole letter\n";
    }
    int entries = 0, boxes = 0;
    for (const std::string& line : crlf_lines(read_file(root + "/c/DOOR/QRIXTRSH.FON"))) {
        if (line.rfind("555-123-4567 ;DATA   JOHN SMITH", 0) == 0) ++entries;
        if (line.rfind(";    \xDA", 0) == 0) ++boxes;
    }
    if (entries != rounds || boxes != 1)
        problems += "the trashcan list has " + std::to_string(entries) + " entries and " +
                    std::to_string(boxes) + " header boxes\n";
    return problems;
}

// One round on the door directory under root: three doors let go at once; "" when exactly
// one called its caller back and the others refused theirs, else what went wrong.
std::string run_round(const std::string& root, int round) {
    pid_t sims[kNodes];
    std::string logs[kNodes];
    std::string ports[kNodes];
    for (int n = 0; n < kNodes; ++n) {
        const std::string dir = root + "/round" + std::to_string(round) + "-" + std::to_string(n);
        testing_support::make_dirs(dir);
        logs[n] = dir + "/modem.log";
        // JOHN SMITH confirms his number, is called back and gives his password.
        const e2e::Modemsim sim = e2e::start_modemsim(dir, 90, e2e::kMakesTheTypicalCall);
        sims[n] = sim.pid;
        ports[n] = sim.port;
        if (ports[n].empty()) return "modemsim " + std::to_string(n) + " did not start";
    }
    // Each door waits at a gate of its own, opened within the same second and a half: as
    // close as starts on a BBS's nodes come, and wide enough that a refused door has ended
    // (and, if it took the busy file with it, let a later start through) before the last
    // one starts.
    int gates[kNodes][2];
    pid_t doors[kNodes];
    for (int n = 0; n < kNodes; ++n) {
        if (pipe(gates[n]) != 0) return "no pipe";
        e2e::DoorLaunch l;
        l.drive_c = root + "/c";
        l.door_dir = root + "/c/DOOR";
        l.com2 = "rfc2217:127.0.0.1:" + ports[n];
        l.gate = gates[n][0];
        l.output = logs[n] + ".door";
        doors[n] = e2e::launch_door(l);
        close(gates[n][0]);
    }
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(root) + round));
    std::vector<std::pair<int, int>> starts;  // (ms after the first, node)
    for (int n = 0; n < kNodes; ++n)
        starts.emplace_back(n == 0 ? 0 : static_cast<int>(random() % kSpreadMs), n);
    std::sort(starts.begin(), starts.end());
    const long long first = e2e::monotonic_ms();
    for (const auto& [at, n] : starts) {
        while (e2e::monotonic_ms() < first + at) usleep(1000);
        const bool let_go = write(gates[n][1], "g", 1) == 1;
        close(gates[n][1]);
        if (!let_go) return "a gate did not open";
    }
    std::string problems;
    for (int n = 0; n < kNodes; ++n)
        if (const int c = e2e::wait_door(doors[n], 120'000); c != 0)
            problems += "node " + std::to_string(n) + " ended with " + std::to_string(c) + "; ";
    int called_back = 0, refused = 0;
    for (int n = 0; n < kNodes; ++n) {
        e2e::wait_exit(sims[n], 10'000);
        const std::string log = read_file(logs[n]);
        if (log.find("command: ATDT") != std::string::npos) ++called_back;
        if (log.find(kRefusal) != std::string::npos) ++refused;
    }
    if (called_back != 1 || refused != kNodes - 1)
        problems += std::to_string(called_back) + " callbacks and " + std::to_string(refused) +
                    " refusals; ";
    if (host_exists(root + "/c/DOOR/QRIXNODE.BSY")) problems += "the busy file was left; ";
    return problems;
}

TEST(ThreeNodes, StartedAtOnceExactlyOneCallsBackAndEveryRecordIsKept) {
    testing_support::TempDir dir;
    const std::vector<std::string> roots = e2e::sample_trees(dir, kTrees, [](auto& bbs) {
        bbs.config.set("phone_vals", "99");  // the one number validated in every round
    });
    for (const std::string& root : roots)
        fs::copy_file(root + "/c/BBS/DATA/USER.LST", root + "/USER.LST.before");
    const auto problems = e2e::rounds_side_by_side(
        roots, kRoundsPerTree,
        [](const std::string& root, int round) {
            const std::string problems = run_round(root, round);
            // The caller waits for validation again in the next round.
            fs::copy_file(root + "/USER.LST.before", root + "/c/BBS/DATA/USER.LST",
                          fs::copy_options::overwrite_existing);
            return problems;
        },
        600'000);
    for (std::size_t t = 0; t < roots.size(); ++t) {
        EXPECT_EQ(problems[t], "") << roots[t];
        EXPECT_EQ(check_records(roots[t], kRoundsPerTree), "") << roots[t];
        EXPECT_EQ(check_log(read_file(roots[t] + "/c/DOOR/QUORIX10.LOG"), kRoundsPerTree), "")
            << roots[t];
    }
}

}  // namespace
