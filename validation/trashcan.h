// The trashcan list: a text file (the configuration's trashcan_file) with a line for every
// number the door has validated, which screening counts to refuse a number validated too
// often.
#pragma once

namespace validation {

// Appends the caller's ";DATA" line (the number called back or pre-validated) and, when
// the configuration asks for it and the record's voice number is another one, a ";VOICE"
// line. A missing list is created with its nine header lines first. Creating the list and
// writing its lines end the door on failure (fatal I/O).
void add_trashcan_entries();

}  // namespace validation
