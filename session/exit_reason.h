// The door's termination reasons, and terminate: every end of the door is a process exit
// with one of them as its code. terminate takes the machine's exit road, so the door's exit
// handler (an exit procedure that start-up puts in the chain) runs first, whoever calls it.
#pragma once

#include "pc/exit/exit.h"

namespace session {

enum class ExitReason : int {
    normal = 0,
    bad_parameters = 1,
    config_missing = 2,
    status_missing = 3,
    user_file = 4,
    validate_file = 5,
    translation_file = 6,
    bad_number = 7,
    bad_password = 8,
    user_update = 9,
    timeout = 11,
    carrier_lost = 12,
    already_validated = 13,
    key_not_found = 14,
    dial_attempts = 16,
    declined = 17,
    sysop_abort = 18,
    short_notice = 19,
    local_console = 25,
};

// Ends the door with the reason as the process exit code.
[[noreturn]] inline void terminate(ExitReason reason) { pc::terminate(static_cast<int>(reason)); }

}  // namespace session
