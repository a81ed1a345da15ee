// The host BBS's files as the door reads them, where and as the door's file table says
// (door/door_files.h): the status record, the caller's record and the validation keys.
#pragma once

#include <string>

#include "pc/dos/files.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"

namespace door {

// Reads record 0 of the status file into node_status; the file table's end when it cannot.
void read_node_status();

// Reads record 0's security level and the caller's record into `user`; the file table's end
// when the file or the record cannot be reached, ExitReason 13 when the caller is
// validated already. Sets dial_number from the record.
void read_caller_record();

// Whether a caller's record is validated already: its security level is no longer the one
// of record 0, the level of every new caller.
bool validated_already(const records::UserRecord& user, std::uint8_t reference_security_level);

// The user file opened for the caller's record to be written back, in the steps validation
// takes them: open the file, position it to the caller's record, write the record, and
// close the file when validation is done with it. Each step gives its DOS or I/O result, so
// the caller can tell a file that cannot be opened from a record that cannot be written.
class UserFileWriter {
public:
    // Opens the user file where the file table finds it, with file_open_mode.
    int open();
    // Positions the file to record user_number.
    int position();
    // Writes the whole in-memory caller record where the file is positioned: every byte the
    // door did not change goes back as it was read.
    int write_caller_record();
    // After a write of the record that failed: the record as it was before (`old`) written
    // back at its place; kOk when the file holds it whole again (pc::dos::put_back_record).
    int put_back_caller_record(const records::UserRecord& old);
    int close() { return file_.close(); }

private:
    pc::dos::RecordFile file_{records::UserRecord::kSize};
};

// Searches the validation keys for the first record with the key letter (compared exactly):
// start-up's search when report_unreadable is set, else the screening's. The file table's
// end when the file cannot be opened. A record that cannot be read is reported on the local
// screen and passed over when report_unreadable is set; otherwise it ends the search as not
// found.
bool find_validation_key(char key, records::ValidationKeyRecord& found, bool report_unreadable);

}  // namespace door
