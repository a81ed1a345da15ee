#include "tests/scenario/door_run.h"

#include <unistd.h>

#include "door/door_driver.h"
#include "serial/com_driver.h"
#include "tests/support/child_process.h"
#include "tools/mkbbs/build_tree.h"

namespace scenario {

using testing_support::host_exists;
using testing_support::read_file;

DoorRun::DoorRun() { bbs.drives = {{'C', dir_.path() + "/c"}}; }

std::string DoorRun::host(const std::string& dos_path) const {
    return mkbbs::host_path(bbs, dos_path);
}

void DoorRun::build() {
    testing_support::make_dirs(dir_.path() + "/c");
    mkbbs::build(bbs);
    built_ = true;
}

DoorResult DoorRun::run() {
    if (!built_) build();
    const std::string transcript = dir_ / "caller.txt";
    const std::string events = dir_ / "line.txt";
    const std::string screen = dir_ / "screen.txt";
    const std::string door_host = host(bbs.door_dir);

    const auto child = testing_support::run_in_child([&] {
        if (chdir(door_host.c_str()) != 0) _exit(120);
        pc::Settings s;
        s.drives = bbs.drives;
        if (wire_port) s.com[1] = "sim";
        s.console = pc::ConsoleKind::headless;
        s.video = video;
        s.screen_dump = screen;
        s.virtual_clock = true;
        s.virtual_start = start;
        pc::line::set_sim_script(2, script, {transcript, events});
        pc::boot(s);
        serial::com_startup();
        door::command_line = args;
        pc::run_program(door::door_main);
    });

    DoorResult r;
    r.exit_code = child.exit_code;
    r.signal = child.signal;
    r.stderr_text = child.err;
    r.transcript = read_file(transcript);
    r.line_events = read_file(events);
    r.screen = read_file(screen);
    r.activity_log = read_file(door_host + "/QUORIX10.LOG");
    r.error_log = read_file(door_host + "/Quorix.Err");
    r.busy_file_left = host_exists(door_host + "/QRIXNODE.BSY");
    return r;
}

}  // namespace scenario
