// The modem simulator: an RFC 2217 server on loopback that plays a Hayes modem and the
// caller on its far side, for one call.
//
// The call starts with the caller on line (DCD, CTS and DSR up), as a BBS hands over a
// call. What the program sends then reaches the caller's screen, and the caller's steps
// run: wait for a text on the screen, type (paced at the port's rate), wait, move DCD or
// CTS, hang up. DTR dropped while on line hangs the modem up: DCD drops and the modem
// takes commands, echoed per ATE: AT lines are answered OK (ATZ resets echo and verbose
// results, ATH0/ATH1 hang up and go off hook), ATDT and ATDP are answered with the
// script's results for that number; a connect result brings the caller back on line. The
// simulator ends when the program closes the connection, or at the script's timeout.
#pragma once

#include <functional>
#include <string>

#include "tools/modemsim/script.h"

namespace modemsim {

class Simulator {
public:
    // Every log line ("  12.345 DTR off") goes to log.
    Simulator(Script script, std::function<void(const std::string&)> log);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); the port, or -1 with *error.
    int listen(int port, std::string* error);
    // Serves one call: 0 when the program closed the connection, 2 at the timeout.
    int run();

private:
    struct State;
    State* s_;
};

}  // namespace modemsim
