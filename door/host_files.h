// The host BBS's files as the door reads them: STATUS.DAT in the BBS directory, and
// USER.LST and VALIDATE.DAT in the first data directory, else the second.
#pragma once

#include <string>

#include "pc/dos/files.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"

namespace door {

// Reads record 0 of STATUS.DAT into node_status; ExitReason 3 when it cannot.
void read_node_status();

// Where the host keeps USER.LST and VALIDATE.DAT.
std::string user_file_name();
std::string validate_file_name();

// Reads record 0's security level and the caller's record into `user`; ExitReason 4
// when the file or the record cannot be reached, 13 when the caller is validated already.
// Sets dial_number from the record.
void read_caller_record();

// USER.LST opened for the caller's record to be written back, in the steps validation
// takes them: open the file, position it to the caller's record, write the record, and
// close the file when validation is done with it. Each step gives its DOS or I/O result, so
// the caller can tell a file that cannot be opened from a record that cannot be written.
class UserFileWriter {
public:
    // Opens USER.LST where user_file_name finds it, with file_open_mode.
    int open();
    // Positions the file to record user_number.
    int position();
    // Writes the whole in-memory caller record where the file is positioned: every byte the
    // door did not change goes back as it was read.
    int write_caller_record();
    int close() { return file_.close(); }

private:
    pc::dos::RecordFile file_{records::UserRecord::kSize};
};

// Searches VALIDATE.DAT for the first record with the key letter (compared exactly).
// ExitReason 5 when the file cannot be opened. A record that cannot be read is reported
// on the local screen and passed over when report_unreadable is set; otherwise it ends the
// search as not found.
bool find_validation_key(char key, records::ValidationKeyRecord& found, bool report_unreadable);

}  // namespace door
