// User validation: the proven (or pre-validated) caller's record raised with the
// validation key, the log lines, the screens, the two short notices, the letter, the
// trashcan entry and the rules offer.
#pragma once

namespace validation {

// Validates the caller of the run: with the user file open at record user_number, adds the
// number to the trashcan list, then writes the key's access into the record, then tells the
// caller and the sysop. Returns when it is done (the door then ends normally); a failure
// ends the door with its reason.
void validate_user();

}  // namespace validation
