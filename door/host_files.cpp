/*
 * Reads the host's node status, the caller's user record and the validation keys, and writes the
 * caller's record back. Paths, record sizes and the end for each failure come from the file
 * table's rows, so a failed open ends the door with the row's own reason. The two start-up readers
 * leave their results in run, where the rest of the door finds them; UserFileWriter later writes
 * run.user to the record run.user_number names.
 */
#include "door/host_files.h"

#include "console/console_output.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "records/text_utils.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace door {

using session::ExitReason;
using session::run;
using session::terminate;

namespace {

using pc::dos::kOk;
using pc::dos::RecordFile;

// Why a file's first record cannot be read whole.
std::string shorter_than_a_record(RecordFile& file) {
    return "shorter than one record of " +
           records::number_text(static_cast<std::int32_t>(file.record_size())) + " bytes";
}

// Why record n cannot be reached or read: the file ends before it.
std::string no_such_record(RecordFile& file, std::int32_t n) {
    // The size counts records from 0: with 5 records, n = 4 exists and gives no cause, while n = 5
    // gives "no record 5".
    const std::int32_t records_in_file = file.file_size();
    if (n < records_in_file) return {};
    return "no record " + records::number_text(n) + ": the file holds " +
           records::number_text(records_in_file) + " records";
}

// Why the door's third parameter names no caller: a word that is not a number, or a number
// outside the callers' records 1 to 32767.
std::string bad_user_number(const std::string& word) {
    // One leading sign is skipped, so "-5" is a number that names no caller, while "", "-" and
    // "12a" are no numbers.
    const std::size_t digits = word.starts_with('+') || word.starts_with('-') ? 1 : 0;
    const bool number =
        word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos;
    const std::string shown = "\"" + word + "\"";
    if (!number)
        return "the user number " + shown + " (the door's third parameter) is not a number";
    return "the user number " + shown +
           " (the door's third parameter) names no caller: the callers are USER.LST's records 1 "
           "to 32767";
}

}  // namespace

void read_node_status() {
    const DoorFile& status = door_file(FileId::node_status);
    const FileUse& use = status.use(Moment::start_up);
    const std::string name = file_path(status);
    // Looked for before the open, so that a missing file ends with the row's missing end and not
    // its unopenable one; the search's DOS error goes along.
    if (!records::file_exists(looked_for_path(status)))
        end_unopened(use.missing, name, run.file_open_mode, pc::dos::dos_error());
    RecordFile file(status.record_size);
    file.assign(name);
    records::NodeStatusRecord record;
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(use.unopenable, name, run.file_open_mode, r);
    // r keeps the first failure and skips the steps after it; a failed close ends the door too, so
    // run.node_status is set only after all three succeed.
    int r = file.seek(0);
    if (r == kOk) r = file.read(record.bytes.data());
    if (r == kOk) r = file.close();
    if (r != kOk)
        end_for_file(use.failed, name, r,
                     r == pc::dos::kDiskReadError ? shorter_than_a_record(file) : "");
    run.node_status = record;
}

// Any difference counts, a lower level as well as a higher one: against a reference of 10, both 5
// and 20 are validated already.
bool validated_already(const records::UserRecord& user, std::uint8_t reference_security_level) {
    return user.security_level() != reference_security_level;
}

void read_caller_record() {
    const DoorFile& users = door_file(FileId::user_file);
    const FileUse& use = users.use(Moment::start_up);
    // Record 0 is the host's reference record, not a caller: validating it would raise
    // the level that tells every new caller apart. The line after the reason's says what is
    // wrong with the parameter.
    if (run.user_number < 1)
        end_without_file(use.failed, bad_user_number(run.user_number_parameter));
    const std::string name = file_path(users);
    const std::string unreadable = "Unable to Read " + std::string(users.spelling);
    RecordFile file(users.record_size);
    file.assign(name);
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(use.unopenable, name, run.file_open_mode, r);
    records::UserRecord record;
    // No seek is needed: after the reset the file stands at record 0, the reference record.
    if (const int r = file.read(record.bytes.data()); r != kOk) {
        console::local_writeln(unreadable);
        end_for_file(use.failed, name, r,
                     r == pc::dos::kDiskReadError ? shorter_than_a_record(file) : "");
    }
    run.reference_security_level = record.security_level();
    int r = file.seek(run.user_number);
    if (r == kOk && (r = file.read(record.bytes.data())) != kOk) console::local_writeln(unreadable);
    if (r != kOk) end_for_file(use.failed, name, r, no_such_record(file, run.user_number));
    // Set before the check below, because the exit handler's line for already_validated takes the
    // caller's name from run.user.
    run.user = record;
    log_line("Validation attempt on : " + run.user.real_name() + " #" +
             records::number_text(run.user_number));
    if (validated_already(run.user, run.reference_security_level)) {
        console::send_string("You Are Already Validated");
        console::send_newline();
        terminate(ExitReason::already_validated);
    }
    console::send_string("You Need to be Validated");
    file.close();
    console::send_newline();
    run.dial_number = session::cut(run.user.voice_phone(), 18);
}

int UserFileWriter::open() {
    file_.assign(file_path(FileId::user_file));
    return file_.reset(run.file_open_mode);
}

int UserFileWriter::position() { return file_.seek(run.user_number); }

// Writes at the file's current position, so open() and position() must have succeeded first.
int UserFileWriter::write_caller_record() { return file_.write(run.user.bytes.data()); }

int UserFileWriter::put_back_caller_record(const records::UserRecord& old) {
    return pc::dos::put_back_record(file_, run.user_number, old.bytes.data());
}

// The first record with the key wins, and found is left untouched when none matches.
// report_unreadable picks the table's use as well as what an unreadable record does.
bool find_validation_key(char key, records::ValidationKeyRecord& found, bool report_unreadable) {
    const DoorFile& keys = door_file(FileId::validation_keys);
    const FileUse& use = keys.use(report_unreadable ? Moment::start_up : Moment::screening);
    RecordFile file(keys.record_size);
    file.assign(file_path(keys));
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(use.unopenable, file_path(keys), run.file_open_mode, r);
    bool matched = false;
    const std::int32_t records_in_file = file.file_size();
    for (std::int32_t i = 0; i < records_in_file && !matched; ++i) {
        records::ValidationKeyRecord record;
        // With report_unreadable a bad record is announced and passed over, so a match after it
        // still counts; without it the search stops there and the key counts as not found.
        if (file.seek(i) != kOk || file.read(record.bytes.data()) != kOk) {
            if (!report_unreadable) break;
            console::local_writeln("Unable to Read " + std::string(keys.spelling));
            continue;
        }
        if (record.key_char() == key) {
            found = record;
            matched = true;
        }
    }
    file.close();
    return matched;
}

}  // namespace door
