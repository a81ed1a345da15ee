/*
 * Brings the door from its bare command line to the opening screen, in a fixed chain of steps that
 * pass their results on through the shared `run`. The open mode and the parameters come first,
 * since the later file and port steps read them; the configuration follows, and it supplies the
 * inactivity limit and the key letter to search for. A step that must stop the run does so through
 * terminate, end_unopened or fatal_io, and the code after such a call counts on it not coming
 * back.
 */
#include "door/start_up.h"

#include "console/console_input.h"
#include "console/console_output.h"
#include "console/screen_display.h"
#include "console/status_lines.h"
#include "door/activity_log.h"
#include "door/busy_file.h"
#include "door/call_record.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "door/host_files.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/messages/console_messages.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace door {

using session::ExitReason;
using session::run;
using session::terminate;

namespace {

using console::local_writeln;
using records::number_text;

// A maker's notice between the banner's fixed ends: 64 characters in all.
constexpr std::string_view kBannerLine =
    " **** Quorix v1.0a1 Beta - Written by the Quorix developers ****";
static_assert(kBannerLine.size() == 64);

void show_usage() {
    pc::crt::write("\a\a");
    for (const char* line : {
             "Usage for Quorix is: QUORIX## %1 %2 %3 %6 %7",
             "",
             "##=The Version # of Quorix that you are running",
             "%1=Users Baud Rate - Or Locked Rate if you are LOCKED",
             "%2=Users Time Left Online",
             "%3=User Number Passed From KIV v2.6c1",
             "%6=ANSI On/Off",
             "%7=Comport Number (Hard Code This if you have problems [1-4])",
         })
        local_writeln(line);
}

// DOS multiplex service 10h (SHARE): answers FFh in AL when SHARE is loaded.
void share_test() {
    if (pc::dos::share_installed()) {
        local_writeln("Share Detected..");
        // 66 is 2, read and write, plus 64, the DOS sharing bits for "deny none": with SHARE
        // loaded, other programs may keep the same files open. The mode must be settled before
        // read_configuration opens the first data file with it.
        run.file_open_mode = 66;
    } else {
        run.file_open_mode = 2;
    }
}

// Indexes five elements without a check, so start_up must have tested the count first. The list is
// dense while the usage text is not: its %6 and %7 are p[3] and p[4] here. Text that is no number
// in range becomes 0, which for the baud rate or the port makes start_up end the run as a local
// console.
void parse_parameters() {
    const auto& p = run.command_line;
    run.baud_rate = static_cast<std::uint32_t>(parse_parameter(p[0], 0, 4'294'967'295L));
    run.time_left_minutes = static_cast<std::int16_t>(parse_parameter(p[1], -32768, 32767));
    run.user_number_parameter = p[2];
    run.user_number = static_cast<std::int16_t>(parse_parameter(p[2], -32768, 32767));
    // Only the exact text "1" turns ANSI on; "01" or "Y" leaves it off.
    run.use_ansi = p[3] == "1";
    run.com_port = static_cast<std::int16_t>(parse_parameter(p[4], -32768, 32767));
}

// The door's directory holds its logs and its busy file: a directory the door may not
// write in ends the run before anything is written there, and standard error says so, as
// no log can.
void check_door_directory() {
    std::string cause;
    const int r = pc::dos::create_access(file_path(FileId::door_directory), &cause);
    if (r == pc::dos::kOk) return;
    pc::program_message("the door cannot write in its directory " + run.door_dir + " (DOS error " +
                        number_text(r) + ": " + pc::io_error_text(r) +
                        (cause.empty() ? "" : ": " + cause) +
                        "): its logs and its busy file are made there");
    pc::fatal_io(r);
}

// Speed and frame format are set only once the driver is installed. The other results write a line
// on the local screen and return normally, so this function itself never ends the run.
void open_port() {
    using serial::InstallResult;
    InstallResult result = InstallResult::installed;
    serial::com_install(static_cast<std::uint16_t>(run.com_port), result);
    switch (result) {
        case InstallResult::installed:
            serial::com_set_baud(run.baud_rate);
            serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
            return;
        case InstallResult::invalid_port:
            local_writeln("Invalid port number: " + number_text(run.com_port));
            return;
        case InstallResult::no_hardware:
            // Why the port has no UART goes to the logs with the end it leads to (the exit
            // handler's line before the reason's).
            local_writeln("No hardware for port " + number_text(run.com_port));
            return;
        case InstallResult::already_installed: local_writeln("Driver already installed"); return;
    }
    // Each named result returns from the switch, so this line is reached only by a value outside
    // those four.
    local_writeln("Unexpected com_install error " + number_text(static_cast<int>(result)));
}

void read_configuration() {
    const DoorFile& config = door_file(FileId::configuration);
    const FileUse& use = config.use(Moment::start_up);
    const std::string name = file_path(config);
    // Existence is tested apart from the open so that a missing file and one that is there but
    // will not open can end the run in the different ways the file table gives for each.
    if (!records::file_exists(name))
        end_unopened(use.missing, name, run.file_open_mode, pc::dos::dos_error());
    pc::dos::RecordFile file(config.record_size);
    file.assign(name);
    if (const int r = file.reset(run.file_open_mode); r != pc::dos::kOk)
        end_unopened(use.unopenable, name, run.file_open_mode, r);
    if (file.seek(0) != pc::dos::kOk) local_writeln("Unable to Seek QRix100.dat");
    if (file.read(run.config.bytes.data()) != pc::dos::kOk)
        local_writeln("Unable to Read QRix100.dat");
    file.close();
    // The limit is kept in seconds: a timeout of 5 minutes becomes 300.
    run.inactivity_limit = static_cast<std::uint16_t>(run.config.timeout_minutes() * 60);
}

// Must follow read_configuration: until then the log file name is still the error log's, preset by
// prepare_run.
void log_start() {
    log_line(" ");
    log_line(kBannerLine);
    log_line(std::string(69, '-'));
    log_line("Door Activated on " + records::date_text("") + " at " + records::time_text() +
             " hours.");
}

// Speaks to the caller through the console, so the port has to be open by now. Finding the node
// busy counts as a normal end.
void refuse_busy_node() {
    console::send_string("Another NODE is using Quorix right now. Please try it again");
    console::send_newline();
    console::send_string("in a couple of minutes. ");
    console::send_newline();
    terminate(ExitReason::normal);
}

}  // namespace

void start_up() {
    share_test();
    // This test guards the indexing in parse_parameters: with fewer than five parameters it would
    // read past the end of the list.
    if (run.command_line.size() != 5) {
        show_usage();
        terminate(ExitReason::bad_parameters);
    }
    parse_parameters();
    if (run.com_port == 0 || run.baud_rate == 0) {
        run.local_mode = true;
        pc::crt::write("\a");
        local_writeln("Quorix can't validate phone numbers from a local console!");
        pc::delay_ms(3000);
        terminate(ExitReason::local_console);
    }
    check_door_directory();
    report_record_trouble();
    open_port();
    run.door_start_time = run.last_activity = console::now_seconds();
    read_configuration();
    log_start();
    read_node_status();
    keep_record_out_of_boards();
    // Taken before the caller's record is read, so a run turned away here has not touched that
    // record.
    if (!take_busy_file()) refuse_busy_node();
    read_caller_record();
    // The key letter comes from the configuration just read. Passing true selects the start-up
    // search, which reports an unreadable record and carries on with the next.
    if (!find_validation_key(run.config.validation_key(), run.validation_key, true))
        terminate(ExitReason::key_not_found);
    console::draw_status_lines();
    console::display_screen(file_path(FileId::opening_screen));
}

// Reads an optional sign and then digits only; an empty text, a lone sign or any other character,
// as in "12x", gives 0. A result of 0 therefore cannot be told from a typed "0".
long parse_parameter(const std::string& text, long lowest, long highest) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        // Stops before a long digit string can overflow `value`. The one extra step above
        // `highest` lets the lowest negative number through: for -32768..32767, "-32768" builds
        // 32768, passes here and is then negated into range, while "32768" without the sign is
        // refused by the last test.
        if (value > highest + 1L) return 0;
    }
    if (negative) value = -value;
    return (value < lowest || value > highest) ? 0 : value;
}

}  // namespace door
