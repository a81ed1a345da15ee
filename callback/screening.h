// Number screening and translation: the confirmed number against the sysop's lists of bad
// numbers and pre-validated callers, translated into the form to dial, held to the
// long-distance rule and to the number of validations a number may have, then called back
// or turned away with a screen and a letter.
#pragma once

#include <cstdint>
#include <string_view>

namespace callback {

// The screening phase; returns only when the call ends normally, every other outcome ends
// the door with its reason.
void verify_phone_number();

// Whether the number is on the bad-number list (a missing list is logged and refuses
// nothing).
bool is_bad_number(std::string_view list_file, std::string_view number);

// Whether a line of the pre-validation list was used for this caller: the first usable
// line is marked "* " and its key becomes the run's validation key. The list is rewritten
// through the work file $TMPVAL$.$$$ beside it, which then takes the list's place.
bool check_pre_validation(std::string_view list_file, std::string_view name,
                          std::string_view number);

// Whether VALIDATE.DAT holds a record for the key (upper-cased); on success that record is
// the run's validation key.
bool validation_key_exists(char key);

// Lines of the trashcan list that hold the entered number.
std::uint16_t times_validated();

}  // namespace callback
