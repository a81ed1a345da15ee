// modemsim --show: a call record (pc/record/record_format.h) as a transcript a sysop can
// read and send with a report, within 80 columns: each line the machine time in seconds,
// a sign for what it is, and its text. What the door sent (>) and received (<) is gathered
// into lines of text as it came, a line ending after each LF, with control bytes shown as the
// record writes them (\r, \n, \e, \xB1 ...; \* a withheld byte); the events between are
// lines of their own: the line's (-: DTR, the modem lines, the rate, the telnet exchange)
// and the door's steps (=: its screens, dial attempts, judged results, password attempts,
// its exit code). A record of several ports names the port on each line.
#pragma once

#include <string>
#include <vector>

#include "pc/record/record_format.h"

namespace modemsim {

inline constexpr std::size_t kTranscriptWidth = 80;

// The transcript's lines, without line ends.
std::vector<std::string> transcript(const pc::record::Record& record);

}  // namespace modemsim
