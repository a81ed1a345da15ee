// The far side of a pseudo-terminal with modem lines, in real time: the modem model
// (sim/hayes_modem.h) with the caller of a call script behind it, on the pty's master
// side, and the modem lines through the shared file that the door's shim
// (modem_lines_shim.cpp) answers its modem-line ioctls from. What the door writes to the
// pty reaches the modem; what the modem and the caller send comes out on the door's side;
// the door's DTR and RTS, and the rate and frame it sets on the tty, reach the modem; the
// modem's DCD, CTS, DSR and RI are what the door reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/hayes_modem.h"
#include "tests/e2e/modem_lines.h"

namespace e2e {

class PtyModem {
public:
    // state_path: the file to share the modem lines through (created here).
    PtyModem(sim::CallScript script, const std::string& state_path);
    ~PtyModem();
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    // The pty's door side (/dev/pts/N), for QUORIX_COM2=tty:...
    const std::string& tty() const { return tty_; }
    int master() const { return master_; }
    // The environment a door needs for the shim to play this pty's modem lines.
    std::vector<std::string> door_environment(const std::string& shim_library) const;

    // Plays the far side until done() holds or timeout_ms has passed; whether done() held.
    bool serve_until(const std::function<bool()>& done, int timeout_ms);

    // The modem's log, a line per event: "  2.345 DTR off", "  7.012 result: CONNECT 2400".
    const std::string& log() const { return log_; }
    const SharedModemLines& lines() const { return *lines_; }
    SharedModemLines& lines() { return *lines_; }
    // DTR and RTS (TIOCM_DTR, TIOCM_RTS) as the BBS left them on the port before the door.
    void set_program_lines(int bits) { lines_->program.store(bits); }
    const sim::HayesModem& modem() const { return modem_; }
    // How many bytes the program has written to the tty so far (the modem has seen them).
    std::size_t bytes_from_program() const { return bytes_from_program_; }

private:
    pc::Micros now() const;
    void step();
    void store_modem_lines();

    sim::HayesModem modem_;
    std::string state_path_;
    SharedModemLines* lines_ = nullptr;
    int master_ = -1;
    std::string tty_;
    std::string log_;
    long start_ns_ = 0;
    int program_bits_ = -1;  // the DTR and RTS the modem was last told
    std::size_t bytes_from_program_ = 0;
    unsigned rate_ = 0;
    pc::line::Frame frame_;
};

}  // namespace e2e
