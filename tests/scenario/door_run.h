// One run of the door as the host starts it: a sample BBS tree built by mkbbs in a fresh
// directory (drive C:), the door started in its directory with five parameters, a
// scripted caller on COM2, the virtual clock. The run happens in a forked child, so every
// run starts from fresh process-wide state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/settings/settings.h"
#include "sim/sim_line.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace scenario {

struct DoorResult {
    int exit_code = -1;
    int signal = 0;
    std::string transcript;    // every byte the door sent to the caller
    std::string line_events;   // DTR, rate and modem-line changes on the line
    std::string screen;        // the sysop's final screen, 25 lines of UTF-8
    std::string activity_log;  // QUORIX10.LOG
    std::string error_log;     // Quorix.Err
    std::string stderr_text;
    bool busy_file_left = false;
    std::string result_file;             // the result file's bytes, when the run had one
    std::vector<std::string> snapshots;  // the sysop's screen at snapshots_at_ms, 25 lines each
};

class DoorRun {
public:
    DoorRun();

    mkbbs::Description bbs = mkbbs::sample();
    sim::CallScript script;
    std::vector<std::string> args = {"2400", "45", "123", "0", "2"};
    bool wire_port = true;  // a UART on COM2 with the scripted line
    pc::DateTime start{1992, 3, 7, 10, 0, 0, 0, 0};
    pc::VideoKind video = pc::VideoKind::color;
    // Where the headless console's final screen goes (QUORIX_FINAL_SCREEN): nowhere, as by
    // default, or standard error, where a test reads it beside the messages.
    pc::FinalScreen final_screen = pc::FinalScreen::none;
    // When set, the run goes through the door's first steps and its start-up sequence, then
    // runs this in place of the callback phases, and ends normally if it returns.
    std::function<void()> after_start_up;
    // When set, runs in the child right after the machine's power-up, before the program:
    // a test attaches a device of its own there (one that breaks something at a moment).
    std::function<void()> at_power_up;
    // Whether the machine writes its result file (QUORIX_RESULT), and where: RESULT.BAT in
    // the run's directory unless result_file names another host path.
    bool with_result_file = false;
    std::string result_file;
    // Where the machine writes the run's call record (QUORIX_RECORD); "" for none.
    std::string record_dir;
    // Another node runs the door meanwhile: its busy file is in the door's directory, its
    // lock held (by the test's own process) for the whole run.
    bool another_node_running = false;
    // Keys the sysop presses on the local keyboard, at machine times from power-up (BIOS
    // key codes: pc::bios::key_f(7), pc::bios::kKeyEscape, key_code_for_char('a') ...).
    struct LocalKey {
        unsigned at_ms;
        std::uint16_t code;
    };
    std::vector<LocalKey> local_keys;
    // Machine times (from power-up) at which the sysop's screen is kept as a snapshot.
    std::vector<unsigned> snapshots_at_ms;

    // Writes the tree (run() does it when it has not been done), so a test can damage a
    // file before the run.
    void build();
    bool built() const { return built_; }
    DoorResult run();

    // The host path of a DOS path of the tree.
    std::string host(const std::string& dos_path) const;
    const testing_support::TempDir& dir() const { return dir_; }

private:
    testing_support::TempDir dir_;
    bool built_ = false;
};

using testing_support::crlf_lines;

// What the logs of a run hold, as lines.
extern const std::string kHyphens;  // 69 of them
extern const std::string kBanner;   // the start banner
// The activity log's lines after its six-line header box.
std::vector<std::string> log_body(const std::string& log);
// The error log's lines after its header box, the empty line and the run's "Halted" line
// (on the rig's start date, at whatever time it came).
std::vector<std::string> error_lines(const std::string& log);
// The four lines of a run that gets through reading the configuration.
std::vector<std::string> start_lines();
// The four lines a run ends its log with when the caller's carrier is lost.
std::vector<std::string> dropped_carrier_lines();
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b);

}  // namespace scenario
