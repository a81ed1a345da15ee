#include "validation/user_validation.h"

#include <string>

#include "console/screen_display.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "records/text_utils.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/letters.h"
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

// The record that cannot be written back ends the door.
[[noreturn]] void user_record_not_written(int io_error) {
    door::log_line("Unable to Write Validation Changes to User.lst after valid callback");
    door::end_for_file(user_file_update().failed, door::file_path(FileId::user_file), io_error);
}

}  // namespace

void validate_user() {
    // A validation is counted before it is given: the user file is made ready at the caller's
    // record (a user file that cannot be written spends nothing), the trashcan list gets
    // the number (a list that cannot be written stops the validation before anything
    // changes), the log's pending lines go out, and only then is the record raised. An end
    // between these steps costs the number a validation; none gives one uncounted.
    door::UserFileWriter user_file;
    if (const int r = user_file.open(); r != pc::dos::kOk)
        door::end_unopened(user_file_update().unopenable, door::file_path(FileId::user_file),
                           run.file_open_mode, r);
    if (const int r = user_file.position(); r != pc::dos::kOk) user_record_not_written(r);
    add_trashcan_entries();
    door::flush_log_now();
    apply_validation_key();
    if (const int r = user_file.write_caller_record(); r != pc::dos::kOk)
        user_record_not_written(r);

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
