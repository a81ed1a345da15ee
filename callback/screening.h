// Number screening and translation: the confirmed number against the sysop's lists of bad
// numbers and pre-validated callers, translated into the form to dial, held to the
// long-distance rule and to the number of validations a number may have, then called back
// or turned away with a screen and a letter. The order of the screening is
// decide_screening's (callback/screening_decision.h); the door reads its lists through it,
// as the door's file table says, and acts on the outcome as its consequence says
// (callback/screening_consequences.h).
#pragma once

#include <optional>

#include "records/validation_key_record.h"

namespace callback {

// The screening phase; returns only when the call ends normally, every other outcome ends
// the door with its reason.
void verify_phone_number();

// The validation keys' record for the key (upper-cased), if they hold one.
std::optional<records::ValidationKeyRecord> validation_key(char key);

}  // namespace callback
