// User validation: the proven (or pre-validated) caller's record raised with the
// validation key, the log lines, the screens, the two short notices, the letter, the
// trashcan entry and the rules offer.
#pragma once

namespace validation {

// Validates the caller of the run: writes the key's access into record user_number of
// USER.LST, then tells the caller and the sysop. Returns when it is done (the door then
// ends normally); a failure ends the door with its reason.
void validate_user();

}  // namespace validation
