// The activity log (name from the configuration's log_file), written in batches from a
// five-line buffer, and the error log Quorix.Err, written line by line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::size_t kLogWidth = 80;

// Quorix's own notice in the header boxes of the files it starts (the logs, the trashcan
// list), centred in the box.
inline constexpr std::string_view kMakersNotice = "Callback verification for KIV bulletin boards";

// Stores the text (cut to 80 characters) in the next slot, then flush_log.
void log_line(std::string_view text);
// Writes the buffer out once the counter has reached 5; does nothing before.
void flush_log();
// Writes whatever the buffer holds (the exit handler's final write).
void flush_log_now();
// Appends one line to the error log, with the run's "Halted" line before the first.
void write_error_log(std::string_view text);

// The six header lines of a new activity log and of a new error log.
std::string activity_log_header();
std::string error_log_header();

}  // namespace door
