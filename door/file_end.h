// The ends of the door that are about a file it needs, as the door's file table gives them
// (door/door_files.h): an end with a termination reason keeps the reason's own line in the
// error log word for word, and the line after it names the file, the DOS or I/O error and
// its cause (pc::io_failure_line's form), so the sysop reads whether the file is missing or
// cannot be opened, and why; an end with the I/O error is a fatal I/O failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_files.h"

namespace door {

// Ends the door as `end` says after an operation on the file failed with io_error (0: the
// end names no file), the cause in words ("" for none). An end the table lets the door go on
// after is taken as the I/O error's: no caller asks for one.
[[noreturn]] void end_for_file(const End& end, std::string_view dos_path, int io_error,
                               std::string_view cause = {});

// Ends the door as `end` says for a file that is missing or could not be opened with the
// DOS open mode: the error and its cause as the host shows them now (pc::dos::open_access).
// io_error is the error the door met (0 when it knows none); the cause is told only when
// the look meets that same error.
[[noreturn]] void end_unopened(const End& end, std::string_view dos_path, std::uint8_t open_mode,
                               int io_error = 0);

// Ends the door with end's reason before the file is looked at, for a cause that is not the
// file's (a parameter that names no record): the line after the reason's is the cause.
[[noreturn]] void end_without_file(const End& end, std::string_view cause);

// The error log's line for the file of the end in progress (or the cause an end before the
// file gave); "" when the end is about none.
std::string file_end_line();

}  // namespace door
