// quorix10 --dry-run NUMBER [USER]: the screening of a number for a caller, step by step as
// the door would take it, with the outcome it would reach. Nothing on disk changes: no log,
// no busy file, PRE_VAL.LST untouched.
#pragma once

#include <cstdint>
#include <string_view>

namespace rehearsal {

// The outcomes, as the last line names them.
inline constexpr std::string_view kRefused = "refused";             // ExitReason 7
inline constexpr std::string_view kPreValidated = "pre-validated";  // 0, no callback
inline constexpr std::string_view kApproved = "approved";           // the callback; 17 if declined
inline constexpr std::string_view kTooOften = "validated-too-often";       // 0, with a letter
inline constexpr std::string_view kNotLocal = "not-local";                 // 0, with a letter
inline constexpr std::string_view kNoTranslation = "no-translation-list";  // 6
inline constexpr std::string_view kFileError = "file-error";  // a list's failure ends the door

// Screens the number for user `user` (record number in USER.LST); gives the exit code: 0
// when the dry run could be made, 1 when the set-up it needs cannot be read.
int dry_run(std::string_view number, std::int16_t user);

}  // namespace rehearsal
