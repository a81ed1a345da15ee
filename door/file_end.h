// The ends of the door that are about a file it needs (ExitReasons 2 to 6, 9 and 19): the
// reason's own line in the error log stays word for word, and the line after it names the
// file, the DOS or I/O error and its cause (pc::io_failure_line's form), so the sysop reads
// whether the file is missing or cannot be opened, and why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/exit_reason.h"

namespace door {

// Ends the door with the reason after an operation on the file failed with io_error (0:
// the end names no file), the cause in words ("" for none).
[[noreturn]] void end_for_file(session::ExitReason reason, std::string_view dos_path, int io_error,
                               std::string_view cause = {});

// Ends the door with the reason for a file that is missing or could not be opened with the
// DOS open mode: the error and its cause as the host shows them now (pc::dos::open_access).
// io_error is the error the door met (0 when it knows none); the cause is told only when
// the look meets that same error.
[[noreturn]] void end_unopened(session::ExitReason reason, std::string_view dos_path,
                               std::uint8_t open_mode, int io_error = 0);

// The error log's line for the file of the end in progress; "" when the end is about none.
std::string file_end_line();

}  // namespace door
