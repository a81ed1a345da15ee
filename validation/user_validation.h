// User validation: the proven (or pre-validated) caller's record raised with the
// validation key, the log lines, the screens, the two short notices, the letter, the
// trashcan entry and the rules offer.
#pragma once

namespace validation {

// Validates the caller of the run: with the user file open at record user_number, marks the
// pre-validation line used (for a pre-validated caller) and adds the number to the trashcan
// list, then writes the key's access into the record, then tells the caller and the sysop.
// Returns when it is done (the door then ends normally); a failure ends the door with its
// reason. A validation is counted only for a raised record: when the door ends before the
// record is written whole (its write fails, or anything else ends the run in between), the
// record gets its old bytes back and the mark and the entry are taken back.
void validate_user();

}  // namespace validation
