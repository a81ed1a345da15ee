#include "door/host_files.h"

#include "console/console_output.h"
#include "door/activity_log.h"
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

// first_data_dir + the name when the file is there, else second_data_dir + the name.
std::string data_file(std::string_view upper_name, std::string_view first_spelling,
                      std::string_view second_spelling) {
    const std::string first = run.node_status.first_data_dir();
    if (records::file_exists(first + std::string(upper_name)))
        return first + std::string(first_spelling);
    return run.node_status.second_data_dir() + std::string(second_spelling);
}

// Why a file's first record cannot be read whole.
std::string shorter_than_a_record(RecordFile& file) {
    return "shorter than one record of " +
           records::number_text(static_cast<std::int32_t>(file.record_size())) + " bytes";
}

// Why record n cannot be reached or read: the file ends before it.
std::string no_such_record(RecordFile& file, std::int32_t n) {
    const std::int32_t records_in_file = file.file_size();
    if (n < records_in_file) return {};
    return "no record " + records::number_text(n) + ": the file holds " +
           records::number_text(records_in_file) + " records";
}

}  // namespace

void read_node_status() {
    const std::string bbs_path = run.config.bbs_path();
    const std::string name = bbs_path + "\\Status.dat";
    if (!records::file_exists(bbs_path + "\\STATUS.DAT"))
        end_unopened(ExitReason::status_missing, name, run.file_open_mode, pc::dos::dos_error());
    RecordFile file(records::NodeStatusRecord::kSize);
    file.assign(name);
    records::NodeStatusRecord record;
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(ExitReason::status_missing, name, run.file_open_mode, r);
    int r = file.seek(0);
    if (r == kOk) r = file.read(record.bytes.data());
    if (r == kOk) r = file.close();
    if (r != kOk)
        end_for_file(ExitReason::status_missing, name, r,
                     r == pc::dos::kDiskReadError ? shorter_than_a_record(file) : "");
    run.node_status = record;
}

std::string user_file_name() { return data_file("USER.LST", "User.lst", "USER.LST"); }

std::string validate_file_name() {
    return data_file("VALIDATE.DAT", "Validate.dat", "Validate.Dat");
}

void read_caller_record() {
    // Record 0 is the host's reference record, not a caller: validating it would raise
    // the level that tells every new caller apart.
    if (run.user_number < 1) terminate(ExitReason::user_file);
    const std::string name = user_file_name();
    RecordFile file(records::UserRecord::kSize);
    file.assign(name);
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(ExitReason::user_file, name, run.file_open_mode, r);
    records::UserRecord record;
    if (const int r = file.read(record.bytes.data()); r != kOk) {
        console::local_writeln("Unable to Read User.lst");
        end_for_file(ExitReason::user_file, name, r,
                     r == pc::dos::kDiskReadError ? shorter_than_a_record(file) : "");
    }
    run.reference_security_level = record.security_level();
    int r = file.seek(run.user_number);
    if (r == kOk && (r = file.read(record.bytes.data())) != kOk)
        console::local_writeln("Unable to Read User.lst");
    if (r != kOk)
        end_for_file(ExitReason::user_file, name, r, no_such_record(file, run.user_number));
    run.user = record;
    log_line("Validation attempt on : " + run.user.real_name() + " #" +
             records::number_text(run.user_number));
    if (run.user.security_level() != run.reference_security_level) {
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
    file_.assign(user_file_name());
    return file_.reset(run.file_open_mode);
}

int UserFileWriter::position() { return file_.seek(run.user_number); }

int UserFileWriter::write_caller_record() { return file_.write(run.user.bytes.data()); }

bool find_validation_key(char key, records::ValidationKeyRecord& found, bool report_unreadable) {
    RecordFile file(records::ValidationKeyRecord::kSize);
    file.assign(validate_file_name());
    if (const int r = file.reset(run.file_open_mode); r != kOk)
        end_unopened(ExitReason::validate_file, validate_file_name(), run.file_open_mode, r);
    bool matched = false;
    const std::int32_t records_in_file = file.file_size();
    for (std::int32_t i = 0; i < records_in_file && !matched; ++i) {
        records::ValidationKeyRecord record;
        if (file.seek(i) != kOk || file.read(record.bytes.data()) != kOk) {
            if (!report_unreadable) break;
            console::local_writeln("Unable to Read Validate.dat");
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
