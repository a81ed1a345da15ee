#include "door/exit_handler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console/console_output.h"
#include "door/activity_log.h"
#include "door/busy_file.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/hw/hw.h"
#include "pc/record/record.h"
#include "pc/scheduler/scheduler.h"
#include "pc/signals/signals.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace door {

using session::run;

namespace {

using records::number_text;
using session::ExitReason;

// How long the handler lets the last text drain to the caller before the driver goes.
constexpr int kDrainLimitMs = 2000;

enum class Where { none, error_log, activity_log };

struct ReasonLine {
    Where where = Where::none;
    std::string text;
};

// The reason's own line and where it goes. An end about one of the door's files has the
// line the file table gives, in the error log; every other reason is listed, so a reason
// added without its line does not compile (-Wswitch); any other code adds no line. A fatal
// file failure's number never comes here, even when it equals a reason's.
ReasonLine reason_line(int code) {
    const auto reason = static_cast<ExitReason>(code);
    if (std::optional<std::string> line = file_reason_line(reason))
        return {Where::error_log, std::move(*line)};
    const std::string q = "\"";
    const std::string name = run.user.real_name();
    switch (reason) {
        case ExitReason::normal: return {};
        case ExitReason::bad_parameters:
            return {Where::error_log,
                    "Invalid Number of Commandline Parameters. Check your QUORIX.BAT file."};
        case ExitReason::config_missing:
        case ExitReason::status_missing:
        case ExitReason::user_file:
        case ExitReason::validate_file:
        case ExitReason::translation_file:
        case ExitReason::user_update:
        case ExitReason::short_notice: return {};  // the file table's, above
        case ExitReason::bad_number:
            return {Where::activity_log, "User Entered an Illegal Phone# " + run.entered_number};
        case ExitReason::bad_password: return {};  // the challenge logged every attempt
        case ExitReason::timeout:
            return {Where::activity_log, number_text(run.config.timeout_minutes()) +
                                             " Minute Inactivity Timer Expired on " + name};
        case ExitReason::carrier_lost:
            return {Where::activity_log, name + " Dropped Carrier on Quorix..."};
        case ExitReason::already_validated:
            return {Where::activity_log,
                    name + " #" + number_text(run.user_number) + " was already validated..."};
        case ExitReason::key_not_found:
            return {Where::activity_log, "Validation Key " + q + run.config.validation_key() + q +
                                             " was not found in the " +
                                             std::string(door_file(FileId::validation_keys).name) +
                                             " File..."};
        case ExitReason::dial_attempts:
            return {Where::activity_log, "Dialing Attempts [" +
                                             number_text(run.config.dial_attempts()) +
                                             "] expired before reconnection..."};
        case ExitReason::declined:
            return {Where::activity_log,
                    "User answered " + q + "No" + q +
                        " to the (Continue [y/n]?) and returned to the BBS..."};
        case ExitReason::sysop_abort:
            return {Where::activity_log, "SysOp Aborted Callback by pressing the [ESC] key..."};
        case ExitReason::local_console: return {};
    }
    return {};
}

// Ends that stop at once, without the closing lines and the goodbye to the caller.
bool stops_at_once(int code) {
    switch (static_cast<ExitReason>(code)) {
        case ExitReason::bad_parameters:
        case ExitReason::config_missing:
        case ExitReason::local_console: return true;
        default: return false;
    }
}

bool reported_dos_error(int error) {
    switch (error) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 8:
        case 10:
        case 11: return true;
        default: return false;
    }
}

// What happened to the caller's line, for the line before the reason's own: the port with no
// UART and why, the line's own trouble (a closed connection, a device gone), and for a lost
// carrier also a modem that went away or a carrier never seen. A caller who hung up has none.
std::string line_cause(int code) {
    if (run.com_port < 1 || run.com_port > 4) return {};
    if (std::string trouble = pc::com_line_trouble(run.com_port); !trouble.empty()) return trouble;
    if (code != static_cast<int>(ExitReason::carrier_lost)) return {};
    const std::string com = "COM" + number_text(run.com_port);
    if (serial::com_modem_gone()) return com + ": the modem went away (DSR and CTS dropped)";
    if (!pc::com_carrier_seen(run.com_port))
        return com + ": DCD never came up since the port opened (cable, modem or server settings)";
    return {};
}

// Column 1 of the window's row 23 (ignored in a smaller window), and the rest of the
// line blanked.
void clear_last_line() {
    pc::crt::gotoxy(1, 23);
    pc::crt::clreol();
}

// At log level 2, the bytes the caller's line lost because they came faster than the
// port's rate (a flood from the far end), when it lost any.
void log_receive_overruns() {
    if (run.config.log_level() < 2) return;
    const std::uint64_t lost = pc::com_overruns(run.com_port);
    if (lost == 0) return;
    log_line("Receive Overrun on COM" + number_text(run.com_port) + ": " + std::to_string(lost) +
             " bytes came faster than " + std::to_string(run.baud_rate) + " bps and were lost");
}

// At log level 2, how the caller's line ran where the sysop should know it (a serial port
// that cannot report its modem lines' changes), once.
void log_line_notice() {
    if (run.config.log_level() < 2) return;
    if (const std::string notice = pc::com_line_notice(run.com_port); !notice.empty())
        log_line(notice);
}

// Gives the transmit ring a bounded time to reach the caller before the driver goes.
void drain_transmit_ring() {
    const pc::Micros give_up = pc::now_us() + pc::Micros{kDrainLimitMs} * 1000;
    while (!serial::com_tx_empty() && pc::now_us() < give_up) pc::idle_ms(1);
}

void exit_handler() {
    const int code = pc::exit_code();
    pc::record::mark("exit", number_text(code));
    // The door is on its way out: no output may wait for a key again.
    run.page_pause_off = true;

    if (const int e = pc::dos::dos_error(); reported_dos_error(e))
        write_error_log("DosError Occured - ERROR[" + number_text(e) + "]");
    clear_last_line();
    console::send_newline();
    if (run.config.hangup_type_has(records::Hangup::always)) run.hang_up_on_exit = true;
    remove_busy_file();
    console::cursor_normal();

    if (const int io_error = pc::fatal_io_error(); io_error != 0) {
        // A file operation failed: its number is the exit code but no reason of the table,
        // whatever its value. The error log names the failure and the file, unless the file
        // is one of the logs (the machine's report on standard error names it then), and the
        // run closes as any other.
        const std::string file = pc::fatal_io_file();
        if (!is_log_file(file)) append_error_log(pc::io_failure_line(io_error, file));
    } else {
        if (code != 0 && !stops_at_once(code)) {
            if (const std::string cause = line_cause(code); !cause.empty()) {
                log_lines(cause);
                write_error_log(cause);
            }
        }
        const ReasonLine line = reason_line(code);
        if (line.where == Where::error_log) {
            write_error_log(line.text);
            // The reason's line says which file; the next one says what is wrong with it.
            if (const std::string file_line = file_end_line(); !file_line.empty())
                write_error_log(file_line);
        }
        if (line.where == Where::activity_log) log_line(line.text);
        if (stops_at_once(code)) return;
    }
    // A signal from outside (the BBS, the sysop, a terminal that went away) ended the run:
    // say so, so that the log of such an end does not read like a normal return.
    if (const std::string signal = pc::ending_signal(); !signal.empty())
        log_line("Quorix was stopped by " + signal + " (exit code 255)");
    log_receive_overruns();
    log_line_notice();

    if (run.hang_up_on_exit)
        log_line("Quorix logged user off of the system as instructed");
    else
        log_line("Returning user to KIV " + run.node_status.return_label());
    log_line(std::string(69, '-'));
    log_line(" ");
    flush_log_now();
    if (run.hang_up_on_exit) serial::com_dtr_off();
    pc::delay_ms(300);
    console::send_string("Returning you to " + run.node_status.bbs_name());
    clear_last_line();
    drain_transmit_ring();
}

}  // namespace

void install_exit_handler() { pc::add_exit_step(exit_handler); }

}  // namespace door
