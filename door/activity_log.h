// The activity log (name from the configuration's log_file), written in batches from a
// five-line buffer, and the error log in the door's directory, written line by line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos/files.h"

namespace door {

inline constexpr std::size_t kLogWidth = 80;

// Quorix's own notice in the header boxes of the files it starts (the logs, the trashcan
// list), centred in the box.
inline constexpr std::string_view kMakersNotice = "Callback verification for KIV bulletin boards";

// Stores the text (cut to 80 characters) in the next slot, then flush_log.
void log_line(std::string_view text);
// The same for a text of the door's own that may be longer than a log line (a cause it
// names): broken between words into lines of 80, the continuation lines indented by two
// blanks, so nothing of it is cut.
void log_lines(std::string_view text);
// Writes the buffer out once the counter has reached 5; does nothing before.
void flush_log();
// Writes whatever the buffer holds (the exit handler's final write).
void flush_log_now();
// Empties the buffer without writing it: the next line goes into slot 1.
void clear_log_buffer();
// The error log's DOS path, where the door's file table puts it.
std::string error_log_name();
// Appends one line to the error log, with the run's "Halted" line before the first, and
// puts it on standard error too.
void write_error_log(std::string_view text);
// The same line for the error log alone: for a line that reaches standard error another way.
void append_error_log(std::string_view text);
// Whether a DOS path names the activity log or the error log.
bool is_log_file(std::string_view dos_path);
// For a failure reported where the run's own end must stand (the exit handler's clean-up):
// the line as write_error_log writes it, but an error log that cannot be written is not
// fatal, and standard error says so.
void write_error_log_if_possible(std::string_view text);

// A line for the error log about trouble that did not end the run (the call record's): the
// date and time, then the text, without the Halted line of the run's failures; standard
// error gets it too, and an error log that cannot be written ends nothing.
void note_error_log(std::string_view text);

// The six header lines of a new activity log and of a new error log.
std::string activity_log_header();
std::string error_log_header();

// The width inside a header box: the title's and the notice's.
inline constexpr std::size_t kHeaderBoxInside = 67;
// The five lines of a header box (each with its CR LF) around the title, the maker's notice
// beneath it, every line after the margin.
std::string header_box(std::string_view margin, std::string_view title);
// Opens a file that the door starts with a header: made with create-new and given the
// header, or, when another node has just made it, opened for appending (its header and
// lines are in it already, this node's go after them). A failure is fatal (its I/O number).
void create_with_header(pc::dos::TextFile& file, std::string_view header);
// Writes one line of a text file the door keeps (the logs, the trashcan list) with each
// control byte shown as '?' (pc::text_file_line): a name or a modem's answer holding a
// Ctrl-Z, a CR or an LF can neither end the file for its later readers nor cut the line.
// A failure is fatal (its I/O number).
void write_text_line(pc::dos::TextFile& file, std::string_view text);

}  // namespace door
