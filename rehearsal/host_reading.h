// The door's files read the way the door reads them, but without ending anything: a file
// that is missing or cannot be read is told, not fatal, and nothing is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_files.h"
#include "pc/dos/files.h"
#include "rehearsal/report.h"
#include "session/exit_reason.h"

namespace rehearsal {

// A file's whole size in bytes, or none when it is not there (or is a directory).
std::optional<long> file_size(std::string_view dos_name);

// A text file the sysop provides, read a line at a time as the door reads it
// (records::next_line: CR LF, LF or CR end a line), but a read that fails ends the lines
// instead of the program, its I/O result kept.
class TextLines {
public:
    // Opens the file for reading; false when it cannot be opened.
    bool open(std::string_view dos_name);
    // The next line into *line; false at the end or at a read that failed.
    bool next_line(std::string& line);
    // The I/O result of the read that failed, 0 while none has.
    int error() const { return error_; }

private:
    pc::dos::TextFile file_;
    int error_ = 0;
};

// The lines of a sysop's text file as the door reads them (cut to 255, a Ctrl-Z ends it);
// none when it cannot be opened; `error` gets the I/O result of a read that failed.
std::optional<std::vector<std::string>> read_lines(std::string_view dos_name, int* error);

// Whether a text file holds a line end as a Linux editor writes it: an LF with no CR before
// it, before any Ctrl-Z, in its first 64 KB. False when the file cannot be read.
bool has_lf_line_ends(std::string_view dos_name);

// Record `index` of a binary file of fixed-size records into `bytes`; the I/O result.
int read_record(std::string_view dos_name, std::size_t size, long index, std::uint8_t* bytes);

// The key letters of the validation keys where the door finds them, record by record up to
// the first that cannot be read (none when the file cannot be).
std::string validation_key_letters();

// The door's directory (the current one) and the open mode of its binary files (the SHARE
// test's), into session::run as start-up takes them.
void take_start_up_values();

// A termination reason's code, as a finding gives it.
std::string reason_code(session::ExitReason reason);
// The code an end of the door's file table ends the door with: its reason's, or the I/O
// error met.
std::string end_code(const door::End& end, int io_error);
// Whom an end of the file table meets, and what it ends with, as a finding says it:
// "every call ends with N", "every validation ends with N", "every letter ends the door
// with N".
std::string every_end(door::Moment moment, const door::End& end, int io_error = 0);

// Whether the door's open of a file for the use, with the use's open mode, would succeed,
// found by looking (pc::dos::open_access); when not, a fail naming the file at dos_path,
// the DOS error and its cause, and the end the use gives a file that cannot be opened
// (every_end). `missing` is said of a file that is not there, before the cause the look
// finds.
bool door_opens(Report& report, std::string_view dos_path, const door::FileUse& use,
                std::string_view missing = {});

// What is said of a host file missing from both of the status record's data directories.
std::string in_neither_data_directory();

// Whether the current directory is a door's: it holds the door's lists, screens or logs, by
// the names a new configuration gives them.
bool looks_like_door_directory();

// The configuration as start-up opens it (door_opens), with a hint where it is not there:
// run qrixcfg here, in a door's directory; elsewhere, that the door runs in its own.
bool configuration_opens(Report& report);
// The configuration into session::run.config and the BBS's status into
// session::run.node_status, as start-up reads them; the I/O result of each (0 when read).
int load_configuration();
int load_node_status();

}  // namespace rehearsal
