// quorix10 --dry-run NUMBER [USER]: the screening of a number for a caller, step by step as
// the door would take it, with the outcome it would reach. Nothing on disk changes: no log,
// no busy file, the pre-validation list untouched.
#pragma once

#include <cstdint>
#include <string_view>

namespace rehearsal {

// The outcome the last line names: the screening's, as its consequence names it
// (callback/screening_consequences.h), or this one, when a list's failure ends the door
// among the steps.
inline constexpr std::string_view kFileError = "file-error";

// Screens the number for user `user` (record number in the user file); gives the exit code: 0
// when the dry run could be made, 1 when the set-up it needs cannot be read.
int dry_run(std::string_view number, std::int16_t user);

}  // namespace rehearsal
