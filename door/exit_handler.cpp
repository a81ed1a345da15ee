#include "door/exit_handler.h"

#include <string>

#include "console/console_output.h"
#include "door/activity_log.h"
#include "door/busy_file.h"
#include "door/run_state.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "records/text_utils.h"
#include "serial/com_driver.h"

namespace door {

namespace {

using records::number_text;

// How long the handler lets the last text drain to the caller before the driver goes.
constexpr int kDrainLimitMs = 2000;

enum class Where { none, error_log, activity_log };

struct ReasonLine {
    Where where = Where::none;
    std::string text;
};

ReasonLine reason_line(int code) {
    const std::string q = "\"";
    switch (code) {
        case 1:
            return {Where::error_log,
                    "Invalid Number of Commandline Parameters. Check your QUORIX.BAT file."};
        case 2:
            return {Where::error_log, "Error Accessing the " + door_dir + "\\QRIX100.DAT file."};
        case 3:
            return {Where::error_log,
                    "Error Accessing the " + config.bbs_path() + "\\STATUS.DAT file."};
        case 4:
            return {Where::error_log,
                    "Error Accessing the USER.LST to search for user #" + user_number_parameter};
        case 5:
            return {Where::error_log,
                    "Error Accessing the VALIDATE.DAT to get the validation information."};
        case 6:
            return {Where::error_log, "Error Accessing the " + door_dir +
                                          "\\QRIXFON.LST for translation information."};
        case 7: return {Where::activity_log, "User Entered an Illegal Phone# " + entered_number};
        case 9:
            return {Where::error_log, "Error Accessing the USER.LST to update " + user.real_name()};
        case 11:
            return {Where::activity_log, number_text(config.timeout_minutes()) +
                                             " Minute Inactivity Timer Expired on " +
                                             user.real_name()};
        case 12: return {Where::activity_log, user.real_name() + " Dropped Carrier on Quorix..."};
        case 13:
            return {Where::activity_log, user.real_name() + " #" + number_text(user_number) +
                                             " was already validated..."};
        case 14:
            return {Where::activity_log, "Validation Key " + q + config.validation_key() + q +
                                             " was not found in the VALIDATE.DAT File..."};
        case 16:
            return {Where::activity_log, "Dialing Attempts [" +
                                             number_text(config.dial_attempts()) +
                                             "] expired before reconnection..."};
        case 17:
            return {Where::activity_log,
                    "User answered " + q + "No" + q +
                        " to the (Continue [y/n]?) and returned to the BBS..."};
        case 18:
            return {Where::activity_log, "SysOp Aborted Callback by pressing the [ESC] key..."};
        case 19: return {Where::error_log, "Error Accessing the SHORTMSG.DAT file..."};
        default: return {};
    }
}

// Ends that stop at once, without the closing lines and the goodbye to the caller.
bool stops_at_once(int code) { return code == 1 || code == 2 || code == 25; }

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

// Column 1 of the window's row 23 (ignored in a smaller window), and the rest of the
// line blanked.
void clear_last_line() {
    pc::crt::gotoxy(1, 23);
    pc::crt::clreol();
}

// Gives the transmit ring a bounded time to reach the caller before the driver goes.
void drain_transmit_ring() {
    const pc::Micros give_up = pc::now_us() + pc::Micros{kDrainLimitMs} * 1000;
    while (!serial::com_tx_empty() && pc::now_us() < give_up) pc::idle_ms(1);
}

void exit_handler() {
    const int code = pc::exit_code();
    // The door is on its way out: no output may wait for a key again.
    console::page_pause_off = true;

    if (const int e = pc::dos::dos_error(); reported_dos_error(e))
        write_error_log("DosError Occured - ERROR[" + number_text(e) + "]");
    clear_last_line();
    console::send_newline();
    if (config.hangup_type_has(records::Hangup::always)) hang_up_on_exit = true;
    remove_busy_file();
    console::cursor_normal();

    const ReasonLine line = reason_line(code);
    if (line.where == Where::error_log) write_error_log(line.text);
    if (line.where == Where::activity_log) log_line(line.text);
    if (stops_at_once(code)) return;

    if (hang_up_on_exit)
        log_line("Quorix logged user off of the system as instructed");
    else
        log_line("Returning user to KIV " + node_status.return_label());
    log_line(std::string(69, '-'));
    log_line(" ");
    flush_log_now();
    if (hang_up_on_exit) serial::com_dtr_off();
    pc::delay_ms(300);
    console::send_string("Returning you to " + node_status.bbs_name());
    clear_last_line();
    drain_transmit_ring();
}

}  // namespace

void terminate(ExitReason reason) { pc::terminate(static_cast<int>(reason)); }

void install_exit_handler() { pc::add_exit_step(exit_handler); }

}  // namespace door
