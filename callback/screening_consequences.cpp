#include "callback/screening_consequences.h"

#include <array>

#include "session/run.h"

namespace callback {

using door::FileId;
using session::ExitReason;
using session::run;

namespace {

// One row for each outcome. The end of a number whose translation list cannot be
// opened is that list's, as the door's file table gives it.
std::array<Consequence, 6> make_consequences() {
    const door::FileUse& translation =
        door::door_file(FileId::translation).use(door::Moment::screening);
    return {{
        {.outcome = ScreeningOutcome::refused,
         .name = "refused",
         .caller_text =
             [] { return run.entered_number + " is NOT a legal number... Quorix Aborting..."; },
         .reason = ExitReason::bad_number},
        {.outcome = ScreeningOutcome::pre_validated,
         .name = "pre-validated",
         .validates = true,
         .screen = FileId::pre_validated_screen,
         .log_text = [] { return std::string("Pre-Validation Check on User Passed!"); }},
        {.outcome = ScreeningOutcome::no_translation_list,
         .name = "no-translation-list",
         .caller_text =
             [] { return std::string("Error in Phone Translation - Please Inform the SysOp"); },
         .reason = translation.unopenable.reason},
        {.outcome = ScreeningOutcome::approved,
         .name = "approved",
         .calls_back = true,
         .screen = FileId::approved_screen,
         .caller_text =
             [] {
                 return "Your Number Has Been Approved - Quorix v1.0a1 Will Dial " +
                        run.dial_number;
             },
         .reason = ExitReason::declined},
        {.outcome = ScreeningOutcome::validated_too_often,
         .name = "validated-too-often",
         .screen = FileId::already_screen,
         .letter = FileId::too_often_letter,
         .log_text = [] { return run.dial_number + " has already been validated!"; }},
        {.outcome = ScreeningOutcome::not_local,
         .name = "not-local",
         .screen = FileId::not_local_screen,
         .letter = FileId::not_local_letter,
         .log_text = [] { return run.dial_number + " is not a local call!"; }},
    }};
}

}  // namespace

const Consequence& consequence(ScreeningOutcome outcome) {
    static const std::array<Consequence, 6> consequences = make_consequences();
    for (const Consequence& row : consequences)
        if (row.outcome == outcome) return row;
    return consequences[0];  // every outcome has its row
}

std::string continue_prompt() { return std::string(kContinueQuestion) + " (Y/N) "; }

}  // namespace callback
