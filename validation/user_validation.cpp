#include "validation/user_validation.h"

#include <optional>
#include <string>
#include <utility>

#include "console/screen_display.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/letters.h"
#include "validation/pre_validation_mark.h"
#include "validation/rules_download.h"
#include "validation/short_notice.h"
#include "validation/trashcan.h"

namespace validation {

using session::run;

namespace {

// Option bits 0 to 14 come from the key; the user's bits 15 to 23 stay.
constexpr std::uint32_t kKeyOptionBits = 0x7FFF;

// The key's access into the in-memory caller record, and the number proven.
void apply_validation_key() {
    const records::ValidationKeyRecord& key = run.validation_key;
    records::UserRecord& user = run.user;
    user.set_security_level(key.security_level());
    user.set_download_security_level(key.download_security_level());
    user.set_flags(key.flags());
    user.set_data_phone(run.entered_number);
    if (run.config.add_sysop_comment())
        user.set_sysop_comment((run.pre_validated ? "PreVAL| " : "Quorix| ") + run.entered_number +
                               " " + records::date_text("S"));
    user.set_key_value_1(key.key_value_1());
    user.set_key_value_2(key.key_value_2());
    user.set_key_value_3(key.key_value_3());
    records::Set24 options = user.option_bits();
    options.bits = (options.bits & ~kKeyOptionBits) | key.option_bits().bits;
    user.set_option_bits(options);
}

using door::FileId;
using door::Moment;
using pc::dos::kOk;

// A notice for the caller; one that cannot be left ends the door.
void notify_caller(std::string_view text) {
    if (!add_short_notice(run.user_number, text))
        door::end_unopened(
            door::door_file(FileId::short_notices).use(Moment::validation).unopenable,
            short_notice_file(), run.file_open_mode);
}

const door::FileUse& user_file_update() {
    return door::door_file(FileId::user_file).use(Moment::validation);
}

// What a validation has spent before the caller's record is raised: the pre-validation
// line's mark and the trashcan entry, given back when the record is not raised after all.
// The validation's own value for the run.
struct Spent {
    bool unraised = false;        // spending has begun and the record is not raised yet
    std::size_t marked_line = 0;  // the pre-validation line marked (0: none), and its text
    std::string marked_text;
    std::optional<TrashcanEntries> entries;
};
session::PartState<Spent> g_spent;

std::string validation_of() { return "Validation of " + run.entered_number; }

// Takes back what was spent, the entry first, then the mark, and logs that the validation
// was not counted, and why. What cannot be taken back stays, and the error log says so: an
// entry that stays keeps the number counted.
void give_back(std::string_view why) {
    Spent& spent = *g_spent;
    spent.unraised = false;
    // The exit handler reports DOS's last error as the run left it, not this step's looks.
    const int dos_error = pc::dos::dos_error();
    bool counted = false;
    if (spent.entries) {
        if (const int r = take_back_trashcan_entries(*spent.entries); r != kOk) {
            counted = true;
            door::write_error_log_if_possible(
                validation_of() + " stays counted in " + pc::dos::path_shown(spent.entries->list) +
                ": its entry could not be taken out (" +
                pc::io_failure_line(r, pc::dos::failed_file(r)) + ")");
        }
    }
    if (spent.marked_line != 0) {
        const MarkTakeBack back = take_back_mark(spent.marked_line, spent.marked_text);
        if (back.io_result != kOk || back.line_changed)
            door::write_error_log_if_possible(
                pc::dos::path_shown(door::file_path(FileId::pre_validation)) + " line " +
                records::number_text(static_cast<std::int32_t>(spent.marked_line)) +
                " stays marked: " +
                (back.line_changed
                     ? std::string("it no longer reads as it was marked")
                     : pc::io_failure_line(back.io_result, pc::dos::failed_file(back.io_result))));
    }
    // A mark cut short (a signal acted on while the list was copied) leaves no work file.
    const std::string work_file = door::file_path(FileId::pre_validation_work_file);
    if (records::file_exists(work_file)) pc::dos::erase_file(work_file);
    pc::dos::set_dos_error(dos_error);
    if (!counted) door::log_lines(validation_of() + " was not counted: " + std::string(why));
}

// The exit step for an end that comes between the first spending and the record's write (a
// failed write of the mark or the entry, a signal acted on at a read).
void give_back_at_end() {
    if (g_spent->unraised) give_back("the door ended before raising it");
}

// From here on an end before the record is raised gives back what was spent.
void begin_spending() {
    static bool step_added = false;  // the exit road's step is the process's, added once
    if (!step_added) {
        pc::add_exit_step(give_back_at_end);
        step_added = true;
    }
    g_spent->unraised = true;
}

// A record that cannot be written ends the door. Before that, a write that failed after the
// spending has the record's old bytes put back, then gives back what was spent; a record
// that cannot be put back whole keeps the validation counted, and the error log names it.
[[noreturn]] void user_record_not_written(int io_error, door::UserFileWriter* file = nullptr,
                                          const records::UserRecord* old = nullptr) {
    door::log_line("Unable to Write Validation Changes to User.lst after valid callback");
    if (g_spent->unraised && file != nullptr && old != nullptr) {
        if (const int r = file->put_back_caller_record(*old); r == kOk) {
            run.user = *old;
            give_back("the user record could not be written");
        } else {
            g_spent->unraised = false;
            door::write_error_log_if_possible(
                validation_of() + " stays counted in " +
                pc::dos::path_shown(g_spent->entries ? g_spent->entries->list
                                                     : door::file_path(FileId::trashcan)) +
                ": the user record could not be put back as it was (" +
                pc::io_failure_line(r, pc::dos::path_shown(door::file_path(FileId::user_file))) +
                ")");
        }
    }
    door::end_for_file(user_file_update().failed, door::file_path(FileId::user_file), io_error);
}

}  // namespace

void validate_user() {
    // A validation is counted only for a raised record: the user file is made ready at the
    // caller's record and the log's pending lines go out (either failing spends nothing);
    // then the pre-validation line is marked and the trashcan list gets the number, right
    // before the record's write, so that only those writes stand between the count and the
    // raise. An end in between gives both back (the record's old bytes put back first).
    door::UserFileWriter user_file;
    if (const int r = user_file.open(); r != kOk)
        door::end_unopened(user_file_update().unopenable, door::file_path(FileId::user_file),
                           run.file_open_mode, r);
    if (const int r = user_file.position(); r != kOk) user_record_not_written(r);
    door::flush_log_now();
    const records::UserRecord old_record = run.user;
    begin_spending();
    if (run.pre_validated && run.pre_validation_line != 0) {
        if (std::optional<std::string> text = mark_used_line(run.pre_validation_line)) {
            g_spent->marked_line = run.pre_validation_line;
            g_spent->marked_text = std::move(*text);
        }
    }
    g_spent->entries = add_trashcan_entries();
    apply_validation_key();
    if (const int r = user_file.write_caller_record(); r != kOk)
        user_record_not_written(r, &user_file, &old_record);
    g_spent->unraised = false;

    // From here on the caller's access is raised, whatever ends the door later.
    const std::string caller = run.user.real_name() + " #" + run.user_number_parameter;
    const std::string key = "[" + std::string(1, run.validation_key.key_char()) + "]";
    const std::string welcome = "Welcome to \"" + run.node_status.bbs_name() + "\"";
    if (run.pre_validated) {
        door::log_line(caller + " Pre-Validated using Validation Key of " + key);
        console::display_screen(door::file_path(FileId::pre_validated_screen));
        notify_caller("Your phone number " + run.entered_number +
                      " was pre-validated by Quorix v1.0a1");
        notify_caller(welcome);
    } else {
        door::log_line(caller + " Validated using Validation Key of " + key);
        console::display_screen(door::file_path(FileId::validated_screen));
        notify_caller("Your phone number " + run.entered_number +
                      " was validated by Quorix v1.0a1");
        notify_caller(welcome);
        if (prepare_letter_text(door::file_path(FileId::validated_letter)))
            door::log_line(write_letter(kLetterWorkFile));
    }
    user_file.close();

    if (run.config.rules_downloadable()) offer_rules_download();
}

}  // namespace validation
