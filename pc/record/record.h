// The call record: when the machine's settings name a record directory (QUORIX_RECORD), the
// machine writes one file per run there: every byte to and from each COM port's line with
// its times, every change of DTR, RTS, the rate and the frame the program makes, every change
// of the modem lines the line reports, a network serial port's telnet exchange in words, and
// the marks of the program's own steps, which the program makes through this header
// (record_format.h gives the text).
//
// All of it is the program's to call whether or not a record is written: without one, each
// call does nothing. A record that cannot be made or written never ends the run: the
// recorder stops, and the trouble is told once to whoever listens (report_trouble_to).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pc::record {

// Whether this run is being recorded.
bool recording();

// A step of the program: kind is one word ("screen", "dial", "result", "exit"), text what
// it names ("C:\DOOR\QRIXOPEN.CLR", "\"CONNECT 2400\" connect"). Trouble of the recorder not
// told yet is told first.
void mark(std::string_view kind, std::string_view text = {});

// From withhold_received(true) to withhold_received(false), every byte the program receives
// from a line is written as a withheld byte (\*) at the moment the UART takes it, whatever
// the program does with it: for a secret the caller types (a password), bytes a clear of
// the receive ring discards later among them. Marked in the record as "withhold on|off".
void withhold_received(bool on);

// The same for the bytes the program sends, from withhold_sent(true) to withhold_sent(false):
// for a secret the program shows (a password it puts into a screen). The bytes are those the
// UART hands to the line meanwhile, so the program lets what it sent before go out first,
// and lets the secret go out before it ends the window. Marked as "withhold-sent on|off".
void withhold_sent(bool on);

// A DOS directory other programs of the host read (a message board's, whose files the BBS
// shows its callers), and what it is ("the e-mail board's"): when the record is being
// written there, it is removed and the run goes on unrecorded.
void keep_out_of(std::string_view dos_directory, std::string_view what);

// Where the recorder's trouble goes (a line for the program's error log: the record that
// could not be made, written or kept, and why). Trouble that came before is told at once,
// later trouble at the program's next mark. Trouble nobody was there to hear is left for
// standard error at power-down.
using TroubleReport = std::function<void(const std::string&)>;
void report_trouble_to(TroubleReport report);

}  // namespace pc::record
