#include "tests/scenario/door_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "door/start_up.h"
#include "driver/door_main.h"
#include "pc/bios/bios.h"
#include "pc/devices/devices.h"
#include "pc/machine/machine.h"
#include "pc/video/video.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_bbs.h"
#include "tools/mkbbs/build_tree.h"

namespace scenario {

using testing_support::host_exists;
using testing_support::read_file;

namespace {

// The sysop at the local keyboard and a camera on the screen, in machine time: pushes each
// key at its time, and writes the screen's text at each snapshot time to its own file.
class Sysop : public pc::Device {
public:
    Sysop(std::vector<DoorRun::LocalKey> keys, std::vector<unsigned> snapshots,
          std::string snapshot_base)
        : keys_(std::move(keys)),
          snapshots_(std::move(snapshots)),
          base_(std::move(snapshot_base)) {}
    pc::Micros next_due() const override {
        pc::Micros due = pc::kNever;
        if (next_key_ < keys_.size()) due = pc::Micros{keys_[next_key_].at_ms} * 1000;
        if (next_shot_ < snapshots_.size())
            due = std::min(due, pc::Micros{snapshots_[next_shot_]} * 1000);
        return due;
    }
    void service(pc::Micros now, bool) override {
        while (next_key_ < keys_.size() && pc::Micros{keys_[next_key_].at_ms} * 1000 <= now)
            pc::bios::push_key(keys_[next_key_++].code);
        while (next_shot_ < snapshots_.size() && pc::Micros{snapshots_[next_shot_]} * 1000 <= now)
            testing_support::write_file(base_ + std::to_string(next_shot_++),
                                        pc::video::screen_text());
    }

private:
    std::vector<DoorRun::LocalKey> keys_;
    std::vector<unsigned> snapshots_;
    std::string base_;
    std::size_t next_key_ = 0;
    std::size_t next_shot_ = 0;
};

}  // namespace

DoorRun::DoorRun() { bbs.drives = {{'C', dir_.path() + "/c"}}; }

std::string DoorRun::host(const std::string& dos_path) const {
    return mkbbs::host_path(bbs, dos_path);
}

void DoorRun::build() {
    testing_support::write_tree(bbs);
    built_ = true;
}

DoorResult DoorRun::run() {
    if (!built_) build();
    const std::string transcript = dir_ / "caller.txt";
    const std::string events = dir_ / "line.txt";
    const std::string screen = dir_ / "screen.txt";
    const std::string door_host = host(bbs.door_dir);
    const std::string busy_file = door_host + "/QRIXNODE.BSY";
    const std::string result_path = result_file.empty() ? dir_ / "RESULT.BAT" : result_file;
    int other_node = -1;
    if (another_node_running) {
        testing_support::write_file(busy_file, "Quorix v1.0b7 Busy File...\r\n");
        other_node = open(busy_file.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        EXPECT_EQ(fcntl(other_node, F_OFD_SETLK, &lock), 0) << "the other node's lock";
    }

    const auto child = testing_support::run_in_child([&] {
        if (chdir(door_host.c_str()) != 0) _exit(120);
        pc::Settings s;
        s.drives = bbs.drives;
        s.console = pc::ConsoleKind::headless;
        s.video = video;
        s.final_screen = final_screen;
        s.screen_dump = screen;
        if (with_result_file) s.result_file = result_path;
        s.record_dir = record_dir;
        s.virtual_clock = true;
        s.virtual_start = start;
        if (wire_port) sim::wire_sim_line(2, script, {transcript, events});
        pc::boot(s);
        static std::unique_ptr<Sysop> sysop;
        if (!local_keys.empty() || !snapshots_at_ms.empty()) {
            sysop = std::make_unique<Sysop>(local_keys, snapshots_at_ms, dir_ / "snapshot.");
            pc::attach_device(sysop.get());
        }
        if (at_power_up) at_power_up();
        serial::com_startup();
        session::run.command_line = args;
        if (!after_start_up) pc::run_program(driver::door_main);
        static std::function<void()> phases;
        phases = after_start_up;
        pc::run_program([] {
            driver::prepare_run();
            door::start_up();
            phases();
        });
    });

    if (other_node >= 0) close(other_node);

    DoorResult r;
    r.exit_code = child.exit_code;
    r.signal = child.signal;
    r.stderr_text = child.err;
    r.transcript = read_file(transcript);
    r.line_events = read_file(events);
    r.screen = read_file(screen);
    r.activity_log = read_file(door_host + "/QUORIX10.LOG");
    r.error_log = read_file(door_host + "/Quorix.Err");
    r.busy_file_left = host_exists(busy_file);
    if (with_result_file) r.result_file = read_file(result_path);
    for (std::size_t i = 0; i < snapshots_at_ms.size(); ++i)
        r.snapshots.push_back(read_file(dir_ / ("snapshot." + std::to_string(i))));
    return r;
}

const std::string kHyphens(69, '-');
const std::string kBanner = " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";

std::vector<std::string> log_body(const std::string& log) {
    auto lines = crlf_lines(log);
    EXPECT_GE(lines.size(), 6u) << log;
    if (lines.size() < 6) return {};
    return {lines.begin() + 6, lines.end()};
}

std::vector<std::string> error_lines(const std::string& log) {
    auto lines = crlf_lines(log);
    EXPECT_GE(lines.size(), 8u) << log;
    if (lines.size() < 8) return {};
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].substr(0, 55), "Quorix Halted with these \"ERRORS\" on March 07, 1992 at ");
    return {lines.begin() + 8, lines.end()};
}

std::vector<std::string> start_lines() {
    return {" ", kBanner, kHyphens, "Door Activated on March 07, 1992 at 10:00:00 hours."};
}

std::vector<std::string> dropped_carrier_lines() {
    return {"JOHN SMITH Dropped Carrier on Quorix...", "Returning user to KIV MAINMENU", kHyphens,
            " "};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace scenario
