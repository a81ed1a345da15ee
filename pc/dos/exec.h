// DOS program execution: service 4Bh (load and execute) and service 4Dh (the child's
// termination word), for host programs.
//
// A program found through the drive map is a host program (a sysop installs one under the
// name GSZ.EXE or DSZ.COM). It is started without a shell: the host path, then the command
// tail split into words at blanks. A word that DOS finds as an existing file (a bare name in
// the current directory, or a DOS path with its drive) is handed over as that file's host
// path, spelled as the host has it; the other words go as they are. The child runs in the
// current directory.
//
// For the time of the child the caller's line is lent to it (pc/line/line.h): its standard
// input and output are the line of the port named, whatever the line's kind; the UART and
// its driver stay as they were and nothing the child moved reaches them. Its standard
// error is the program's, never the caller's; when the program's standard error is the
// terminal the sysop's screen is drawn on, the child's lines are kept as console messages
// for the end instead (pc::console_message). The child runs in a session of its own, with
// no controlling terminal, so it cannot reach the sysop's terminal through /dev/tty either.
// The program waits in Exec, checking nothing, until the child ends (pc::wait_for_child);
// the signal that ends the program ends the child too.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::dos {

// The kinds of end in the high byte of the termination word.
inline constexpr std::uint8_t kEndNormal = 0;
inline constexpr std::uint8_t kEndCtrlC = 1;  // ended by a signal, as by Ctrl-C or Ctrl-Break

// How long DOS takes to load a program: the machine's devices get their last service
// before the program is parked, so the sysop's screen shows its last frame (the renderer
// draws one at most every 33 ms).
inline constexpr unsigned kLoadTimeMs = 40;

// Service 4Bh: runs the program at the DOS path with the command tail, its standard input
// and output the line of COM port line_port (1 to 4; /dev/null when that port has no
// line). Returns when the child has ended. The last DOS error (dos_error) is 0 when it ran,
// else why it could not start: 2 the program is not there, 3 a directory on its path is
// missing, 5 it may not be run (a directory, no execute permission), 8 no memory or
// descriptors for it (the line could not be lent), 11 no format the host can run.
void exec(std::string_view program, std::string_view command_tail, int line_port);

// Service 4Dh: the termination word of the last child that ran: the exit code in the low
// byte and kEndNormal in the high byte, or for a child ended by a signal the signal's
// number in the low byte and kEndCtrlC in the high byte. 0 before any child ran.
std::uint16_t dos_exit_code();

}  // namespace pc::dos
