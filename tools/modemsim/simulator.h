// The modem simulator: an RFC 2217 server on loopback in front of the modem model
// (sim/hayes_modem.h), which plays a Hayes modem and the caller behind it from a call
// script, for one call in real time.
//
// The server greets with DO COM-PORT-OPTION and DO/WILL BINARY and SUPPRESS-GO-AHEAD,
// answers the client's negotiation through the shared telnet codec, tells the modem lines
// with NOTIFY-MODEMSTATE when the client has agreed to COM-PORT-OPTION, when it sets the
// modem-state mask or polls, and on every change, and answers each COM-PORT command with
// its + 100 (SIGNATURE with "modemsim" and the version). SET-CONTROL moves DTR and RTS,
// SET-BAUDRATE, SET-DATASIZE, SET-PARITY and SET-STOPSIZE set the rate and frame the caller
// types at.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/call_script.h"
#include "tools/modemsim/call_end.h"
#include "tools/modemsim/caller_program.h"

namespace modemsim {

class Simulator {
public:
    // Every log line ("  12.345 DTR off", seconds since the simulator started) goes to log.
    Simulator(sim::CallScript script, std::function<void(const std::string&)> log);
    // A call in which the caller runs the programs (caller_program.h).
    Simulator(sim::CallScript script, std::vector<CallerProgram> programs,
              std::function<void(const std::string&)> log);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The caller at a terminal: once the script's steps (and programs) are done, what the
    // door sends while the caller is on line is written to out_fd as a PC with ANSI.SYS
    // shows it (caller_terminal.h), and the keys read from in_fd are the caller's typing
    // while on line; Ctrl-] hangs the caller up. A ZMODEM session starting on the line
    // starts rz in the current directory, which has the line until the session's end
    // (zmodem_watch.h); what follows shows once rz has ended. Short notes on out_fd tell
    // when the line is hung up, when the callback comes and when a download starts and ends.
    void attach_terminal(int in_fd, int out_fd);
    // No RFC 2217 at all: the port is a plain TCP connection to the modem, as a socket bridge
    // in front of a tty is (socat, ser2net's raw accepter). Bytes pass both ways as they
    // are; nothing can drop DTR (the modem keeps it up) and no modem state is told.
    void plain_tcp();
    // Listens on 127.0.0.1:port (0 picks a free port); the port, or -1 with *error.
    int listen(int port, std::string* error);
    // Serves one call; how it ended (kCallOver, kTimedOut, kScriptUnfinished or
    // kCallerProgramFailed).
    int run();
    // The caller's step that was waiting when the call ended, as the script writes it
    // ("line 4: expect \"password\""); empty when the script ran to its end.
    const std::string& waiting_step() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace modemsim
