// The one road out of a program: the chain of exit steps, terminate and fatal I/O ends.
// (The signals that end the process take this road: pc/signals.)
//
// Exit steps run once each, newest first, when the program ends for whatever reason. A
// step that ends the program itself (a fatal failure inside a step) stops only that step:
// the steps installed before it still run and the process exits with the newer code.
// After the last step the machine shuts down (the sysop's terminal is restored), then a
// fatal I/O end writes its one-line report (io_failure_line), then the process exits.
#pragma once

#include <string>
#include <string_view>

namespace pc {

using ExitStep = void (*)();

// Puts a step on top of the chain; the step installed before it runs after it.
void add_exit_step(ExitStep step);

// Ends the program with the exit code (0 to 255).
[[noreturn]] void terminate(int code);

// The exit code of a program stopped from outside (a signal), as DOS gave a program stopped
// by Ctrl-Break, and of one the machine cannot be set up for (a setting it cannot use).
inline constexpr int kStoppedExitCode = 255;

// The exit code of the end in progress (the code given to terminate, or the I/O error
// number of a fatal I/O end); 0 while the program runs.
int exit_code();

// True while the exit road runs.
bool terminating();

// Ends the program because a file operation marked fatal failed; the I/O error number
// becomes the exit code and a one-line report (io_failure_line) names it and the file that
// failed on the local console and on standard error. A second fatal failure on the exit
// road adds its own report after the first (the same failure again is reported once).
[[noreturn]] void fatal_io(int io_error);

// The fatal I/O failure that ends the program: its I/O error number (0 when the end is not
// one) and the DOS path of the file whose operation failed ("" when not known).
int fatal_io_error();
std::string fatal_io_file();

// For calls marked fatal: does nothing for 0, else fatal_io.
inline void io_check(int io_result) {
    if (io_result != 0) fatal_io(io_result);
}

// The text of a run-time I/O error number ("disk write error" for 101).
std::string io_error_text(int io_error);

// The one line that names a failed file operation: the file's DOS path, then the error
// with its number and text, "DOS error" for a DOS error number, "I/O error" from 100 on,
// then its cause when one is given:
//   C:\DOOR\QRIX_BAD.FON: DOS error 5 (file access denied)
//   C:\BBS\DATA\USER.LST: I/O error 100 (disk read error)
//   C:\BBS\STATUS.DAT: DOS error 3 (path not found): the directory C:\BBS is not there
// Without a path the error alone. The path's and the cause's bytes are as they are: where
// the line goes (the error log, standard error, a rehearsal's report) shows a control byte
// in that place's own form (pc/messages/control_bytes.h).
std::string io_failure_line(int io_error, std::string_view dos_path, std::string_view cause = {});

// The parts of the machine above the exit road that it uses, handed over at power-up.
//
// Where each one-line report of a fatal I/O end is shown before the machine powers down:
// the local console's writer. Until it is handed over the reports go to standard error
// once the devices are shut down.
using ReportDisplay = void (*)(const std::string& report);
void set_fatal_report_display(ReportDisplay display);
// Which file a failed I/O result was about: DOS's record of its last failed file operation
// (pc::dos::failed_file). Until it is handed over a report names no file.
using FailedFileLookup = std::string (*)(int io_result);
void set_failed_file_lookup(FailedFileLookup lookup);

}  // namespace pc
