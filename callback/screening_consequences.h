// What the door does for each outcome of the screening: the screen it shows, the letter it
// writes, what it tells the caller and the log, and the reason it ends with. The door's
// screening acts from these rows and the rehearsal's dry run reports from them, so what a
// dry run says of a number is what the door does with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "callback/screening_decision.h"
#include "door/door_files.h"
#include "session/exit_reason.h"

namespace callback {

struct Consequence {
    ScreeningOutcome outcome;
    std::string_view name;  // the outcome as a report names it: "validated-too-often"
    // The caller is validated at once, without a callback (and the used pre-validation
    // line marked).
    bool validates = false;
    // The caller is asked whether to go on, and called back on a Yes.
    bool calls_back = false;
    std::optional<door::FileId> screen = std::nullopt;  // the screen shown
    std::optional<door::FileId> letter = std::nullopt;  // the letter written to the caller
    // What the caller is told (none: nothing of the door's own).
    std::string (*caller_text)() = nullptr;
    // The activity log's line (none: nothing of the screening's own).
    std::string (*log_text)() = nullptr;
    // The reason the door ends with; for a callback, the one of a caller who says No.
    session::ExitReason reason = session::ExitReason::normal;
};

const Consequence& consequence(ScreeningOutcome outcome);

// The question before a callback, and how the door asks it (with the keys it takes).
inline constexpr std::string_view kContinueQuestion = "Do you want to Continue ?";
std::string continue_prompt();

}  // namespace callback
