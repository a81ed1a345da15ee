// The result file: the exit code as the DOS batch line "SET QUORIX=N", for hosts that
// cannot take an exit code back (a DOS emulator's host-exec).
#pragma once

#include <string>

namespace pc {

// Writes the exit code to the result file, whole (a temporary file renamed into place), so a
// reader never meets half a line. Async-signal-safe; nothing happens without a result file.
void write_result_file(int exit_code);

}  // namespace pc

namespace pc::result_file {

// Names the result file ("" for none); its names are kept ready for a signal handler, so
// nothing is allocated at the end. A path too long for that means no result file. An earlier
// run's file of that name is removed now (standard error says so when it cannot be), so that
// an end that writes none leaves none. A result that cannot be written is said on standard
// error.
void prepare(const std::string& path);

}  // namespace pc::result_file
