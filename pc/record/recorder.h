// The machine's side of the call record (record.h): the record's file, made at power-up in
// the directory the settings name as the first COM port is wired (a machine with no port,
// the editor's, makes none), and each COM port's line wired through the recorder.
//
// The file is named by the DOS clock's date and time and the process ("quorix-19920307-
// 100000-4711.rec", never a .MSG), made new in the directory (no file of that name may be
// there, and no link is followed to one), with mode 0600: it holds callers' names and
// numbers. It is written through a buffer, handed to the host every quarter of a second while
// something new waits and in full at every mark of the program and at power-down; a write
// that fails or puts in fewer bytes than asked stops the record there.
//
// The recorder is compiled out with QUORIX_RECORDER_OUT: the setting is then taken and ignored,
// every line is wired as it is, and every call of record.h does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/line/line.h"

namespace pc::record {

// Power-up, after the clock's: the record of this run in host directory dir ("" for none).
// A record of an earlier power-up is closed first.
void power_up(const std::string& dir);

// How a DOS directory lies on the host (for keep_out_of): the machine's DOS, given at boot.
using HostDirectory = std::function<std::string(std::string_view dos_directory)>;
void set_host_directory_lookup(HostDirectory lookup);

// COM port 1 to 4 is being wired to what its setting names ("tty:/dev/ttyS0", or the test's
// far end): recorded, and the observer to give the opening line (nullptr when no record is
// written).
line::LineObserver* opening(int port, const std::string& setting);
// The port's line could not be opened, and why.
void open_failed(int port, const std::string& why);
// The line the port's UART is wired to: the recorder's around it while a record is written
// (it records what the UART and the line do and passes everything on), else the line.
std::unique_ptr<line::Line> wired(int port, std::unique_ptr<line::Line> line);

// The host file of this run's record; "" when none is being written.
std::string record_file();

}  // namespace pc::record
