// Every end of the door: the termination reasons, terminate, and the one exit handler
// that logs the end, removes the busy file and hands the caller back or drops the line.
#pragma once

#include <cstdint>

namespace door {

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

// Ends the door with the reason as the process exit code; the exit handler runs first.
[[noreturn]] void terminate(ExitReason reason);

// Puts the exit handler on the machine's exit road, on top of the serial driver's step.
void install_exit_handler();

}  // namespace door
