// The door's part in the call record (pc/record/record.h): the recorder's trouble goes to
// the error log as a line of its own, and the record is kept out of the directories the BBS
// shows its callers (the message boards', the e-mail board's among them).
#pragma once

namespace door {

// From now on the recorder's trouble (a record directory that cannot be written, a record
// that could not be written on) is a dated line of Quorix.Err and of standard error; it never
// ends the run. Called once the door's directory is known to be writable.
void report_record_trouble();

// The message boards of MBOARDS.DAT, read as far as they can be (a list that is missing or
// cannot be read ends nothing here: the letter's own reading meets it): a record written in
// a board's directory is removed and the call goes on unrecorded. Called once the BBS's data
// directories are known.
void keep_record_out_of_boards();

}  // namespace door
