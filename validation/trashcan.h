// The trashcan list: a text file (the configuration's trashcan_file) with a line for every
// number the door has validated, which screening counts to refuse a number validated too
// often. Nodes that share the list (one path in option [X] of each) write it under one record
// lock on it, so that no node's lines come between another's.
#pragma once

#include <cstdint>
#include <string>

namespace validation {

// What one validation added to the list: enough to take it out again.
struct TrashcanEntries {
    std::string list;       // the list's DOS path
    std::int32_t at = 0;    // where the lines begin, in bytes
    std::string lines;      // the lines' bytes, each with its CR LF
    std::string written_over;  // what the lines went over at the list's end (a Ctrl-Z and after)
};

// Appends the caller's ";DATA" line (the number called back or pre-validated) and, when
// the configuration asks for it and the record's voice number is another one, a ";VOICE"
// line, in one write under the list's lock. A missing list is created with its nine header
// lines first. A failure ends the door (fatal I/O) with nothing of the lines left in the list;
// another node that holds the lock for five seconds ends it with 33 (lock violation).
TrashcanEntries add_trashcan_entries();

// Takes the lines one validation added out of the list again, under the same lock: the list
// is cut back when they are still its last bytes (and what they went over is put back), else
// written anew without them through the work file beside it, which then takes the list's
// place in one step. Every other byte stays, a header this run wrote too. The I/O result of
// the step that failed (the list then as it was), 0 when the lines are out, also when they are
// no longer in the list at all. Never fatal: the door is on its way out when it does this.
int take_back_trashcan_entries(const TrashcanEntries& added);

}  // namespace validation
