// Number screening and translation: the confirmed number against the sysop's lists of bad
// numbers and pre-validated callers, translated into the form to dial, held to the
// long-distance rule and to the number of validations a number may have, then called back
// or turned away with a screen and a letter. The order of the screening is
// decide_screening's (callback/screening_decision.h); the door reads its lists through it
// and acts on the outcome.
#pragma once

namespace callback {

// The screening phase; returns only when the call ends normally, every other outcome ends
// the door with its reason.
void verify_phone_number();

// Whether VALIDATE.DAT holds a record for the key (upper-cased); on success that record is
// the run's validation key.
bool validation_key_exists(char key);

}  // namespace callback
