#include "callback/screening.h"

#include <string>

#include "callback/dialer.h"
#include "callback/number_lists.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/screen_display.h"
#include "door/activity_log.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/letters.h"
#include "validation/user_validation.h"

namespace callback {

using console::send_newline;
using console::send_string;
using door::log_line;
using records::next_line;
using session::ExitReason;
using session::run;

namespace {

void show_screen(const std::string& name) { console::display_screen(run.door_dir + "\\" + name); }

void refuse_bad_number() {
    send_string(run.entered_number + " is NOT a legal number... Quorix Aborting...");
    session::terminate(ExitReason::bad_number);
}

// Translates the run's dial number by the first rule of QrixFon.lst that applies to it.
void translate_number() {
    const std::string list = run.door_dir + "\\QrixFon.lst";
    pc::dos::TextFile file;
    file.assign(list);
    if (file.reset() != pc::dos::kOk) {
        console::local_writeln("Error oppening " + run.door_dir + "\\QRIXFON.LST");
        send_string("Error in Phone Translation - Please Inform the SysOp");
        session::terminate(ExitReason::translation_file);
    }
    std::string line;
    while (!run.local_call && next_line(file, line)) {
        const auto rule = translation_rule(line);
        if (!rule || !rule_applies(*rule, run.dial_number)) continue;
        run.local_call = true;
        run.dial_number = apply_rule(*rule, run.dial_number);
    }
    file.close();
}

// A refused number's letter: the template expanded and written into the e-mail board.
void send_refusal_letter(std::string_view template_name) {
    if (!validation::prepare_letter_text(template_name)) return;
    log_line(validation::write_letter(validation::kLetterWorkFile));
}

}  // namespace

bool is_bad_number(std::string_view list_file, std::string_view number) {
    if (!records::file_exists(list_file)) {
        log_line(run.door_dir + "\\QRIX_BAD.FON not found...");
        log_line("WARNING - Without this file illegal phone numbers may be dialed...");
        return false;
    }
    pc::dos::TextFile file;
    file.assign(list_file);
    pc::io_check(file.reset());
    bool matched = false;
    std::string line;
    while (!matched && next_line(file, line)) matched = bad_number_line_matches(line, number);
    file.close();
    return matched;
}

bool validation_key_exists(char key) {
    records::ValidationKeyRecord found;
    if (!door::find_validation_key(records::upper_case(key), found, false)) return false;
    run.validation_key = found;
    return true;
}

bool check_pre_validation(std::string_view list_file, std::string_view name,
                          std::string_view number) {
    run.pre_validated = false;
    if (!records::file_exists(list_file)) return false;
    pc::dos::TextFile list;
    list.assign(list_file);
    if (list.reset() != pc::dos::kOk) return false;

    const std::string work_file = records::path_directory(list_file) + "$TMPVAL$.$$$";
    pc::dos::TextFile work;
    work.assign(work_file);
    pc::io_check(work.rewrite());
    std::string line;
    while (next_line(list, line)) {
        const auto key = pre_validation_key(line, name, number);
        const bool used_before = !line.empty() && line[0] == '*';
        if (key && !used_before && !run.pre_validated && validation_key_exists(*key)) {
            run.pre_validated = true;
            line = "* " + line;
        }
        pc::io_check(work.write_line(line));
    }
    list.close();
    pc::io_check(work.close());
    // The rewritten list takes the old one's place in one step, so there is no moment at
    // which a second node or the sysop finds no list.
    pc::io_check(pc::dos::replace_file(work_file, list_file));
    return run.pre_validated;
}

std::uint16_t times_validated() {
    pc::dos::TextFile file;
    file.assign(run.config.trashcan_file());
    if (file.reset() != pc::dos::kOk) return 0;
    std::uint16_t count = 0;
    std::string line;
    while (next_line(file, line))
        if (trashcan_line_holds(line, run.entered_number)) ++count;
    file.close();
    return count;
}

void verify_phone_number() {
    send_newline();
    run.entered_number = run.dial_number;
    send_string("Please Wait, Verifying Your Phone Number ");
    send_newline();

    // A record without a phone number, with no change allowed: nobody confirmed a number,
    // and an empty text occurs in every list line, so it is refused before the lists.
    if (run.entered_number.empty()) refuse_bad_number();
    if (is_bad_number(run.door_dir + "\\QRIX_BAD.FON", run.entered_number)) refuse_bad_number();

    if (check_pre_validation(run.door_dir + "\\PRE_VAL.LST", run.user.real_name(),
                             run.entered_number)) {
        log_line("Pre-Validation Check on User Passed!");
        validation::validate_user();
        session::terminate(ExitReason::normal);
    }

    run.local_call = false;
    run.dial_number = session::cut("1-" + run.dial_number, 18);
    translate_number();
    send_newline();

    const LongDistanceRule ld =
        long_distance_rule(run.dial_number, run.local_call, run.config.allow_ld_calls(),
                           run.config.hangup_type_has(records::Hangup::ld_only));
    run.local_call = ld.local_call;
    if (ld.hang_up_on_exit) run.hang_up_on_exit = true;

    if (run.local_call && times_validated() < run.config.phone_vals()) {
        show_screen(run.config.approved_screen());
        send_string("Your Number Has Been Approved - Quorix v1.0a1 Will Dial " + run.dial_number);
        send_newline();
        if (console::ask_yes_no("Do you want to Continue ? (Y/N) ") == 'Y') {
            begin_callback();
            return;
        }
        send_newline();
        session::terminate(ExitReason::declined);
    }
    if (run.local_call) {
        show_screen(run.config.already_screen());
        log_line(run.dial_number + " has already been validated!");
        send_refusal_letter("QRIXTRSH.TPL");
    } else {
        show_screen(run.config.not_local_screen());
        log_line(run.dial_number + " is not a local call!");
        send_refusal_letter("NOTLOCAL.TPL");
    }
}

}  // namespace callback
