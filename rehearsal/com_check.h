// The COM ports' wiring as the machine's settings give it (QUORIX_COM1 to QUORIX_COM4),
// judged for `quorix10 --check`: looked at, never opened.
#pragma once

#include <array>
#include <string>

#include "rehearsal/report.h"

namespace rehearsal {

// The wiring of COM1 to COM4, "" for none: the machine that runs the check wires no port.
using ComWiring = std::array<std::string, 4>;

// A finding for each wired port, and a warning when none is.
void check_com_ports(Report& report, const ComWiring& wiring);

}  // namespace rehearsal
