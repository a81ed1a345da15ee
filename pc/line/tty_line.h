// The tty line: a real serial port with a real modem, through termios.
//
// The port is shared with the BBS that started the door, which holds it open and gets it
// back as it was. The UUCP lock file is honoured first (uucp_lock.h): a live stranger's
// lock refuses the port, an ancestor's lets the door in, and with none the door holds one
// for its run. The port is then opened exclusively (TIOCEXCL) unless the BBS had already
// set the flag, in raw mode with the rate and frame the UART's divisor and line control
// register give (the nearest standard rate, up to 115200). CLOCAL is set and HUPCL
// cleared: a carrier loss does not hang the descriptor up, and closing the port does not
// drop DTR, so a caller going back to the BBS stays on line; only the program's own DTR
// drop hangs up. At power-down the settings found at open come back (HUPCL only while
// another process holds the tty open, so the door's close never hangs up), the exclusive
// flag the door took is released, and the door's lock file is removed (and, for a program
// that asks, DTR and RTS are put back as they were at open). DTR and RTS follow the UART
// through TIOCMBIS and TIOCMBIC; DCD, CTS, DSR and RI are read with TIOCMGET when they
// change, which the UART turns into modem-status changes: a helper thread of the line waits
// for the changes (modem_watch.h), so a door that waits at a prompt sleeps. Where the port
// cannot report them, the lines are read four times a second instead, and notice() says so
// for the sysop's log. A port without modem lines
// (a pseudo-terminal) reports DCD, CTS and DSR up and RI off for as long as it is open, as
// a null-modem cable with its loops would; when its far end goes away (a hang-up, EIO),
// every line drops, as for a pulled cable. Bytes go through the shared descriptor
// stream (fd_stream.h): one write per byte while the port keeps up, one for the bytes the UART
// hands over together. The device is read whenever it has something, a bounded amount at a
// time; what comes faster than the UART takes it is dropped past the receive queue's bound
// (receive_queue.h) as an overrun.
//
// Lent to a child program (DOS Exec; tty_lending.cpp), the port is handed over whole: the
// child's standard input and output are the device itself, made blocking for it, and its
// termios settings and file flags come back as they were when the child has ended. The
// modem-line watch stops before the loan (the child is started from a machine of one
// thread) and starts again after it, with the lines read anew.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string>

#include "pc/line/fd_stream.h"
#include "pc/line/line.h"
#include "pc/line/modem_watch.h"
#include "pc/line/queued_line.h"
#include "pc/line/uucp_lock.h"

namespace pc::line {

class TtyLine : public QueuedLine {
public:
    // Opens the device; nullptr with the reason in *error when it cannot be used.
    static std::unique_ptr<TtyLine> open(const std::string& device, std::string* error);
    ~TtyLine() override;

    void write_bytes(std::string_view bytes) override;
    bool paces_itself() const override { return true; }

    void set_dtr_rts(bool dtr, bool rts) override;
    ModemLines modem_lines() const override { return lines_; }
    void set_format(unsigned rate, const Frame& frame) override;
    // The device gone (EIO, a hang-up).
    std::string trouble() const override;
    // The device opened, and its lock: made for this run, an ancestor's, or none.
    std::string reached() const override { return reached_; }
    void give_back_controls_as_found() override { controls_back_ = true; }

    int wait_fd() const override { return stream_.fd(); }
    short wait_events() const override;
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    int helper_fd() const override;
    void helper_ready(Micros now) override;
    std::string notice() const override;
    void close() override;
    std::unique_ptr<LineLoan> lend(std::string* error) override;

    // How often the modem lines are read where the port cannot report their changes.
    static constexpr Micros kModemPollUs = 250'000;
    // How long power-down waits for the port to take what is still queued.
    static constexpr int kCloseLingerMs = 1000;

private:
    friend class TtyLoan;
    explicit TtyLine(int fd);
    void read_modem_lines();
    // Starts the modem-line watch, or reads the lines on a clock where it cannot run.
    void watch_modem_lines(Micros now);
    void poll_modem_lines(Micros now);
    void check_gone();
    termios restored_settings(int fd) const;

    FdStream stream_;
    std::string device_;
    bool has_modem_lines_ = false;
    ModemLines lines_{true, true, true, false};
    ModemWatch watch_;
    bool polling_ = false;  // the lines are read on a clock: the port cannot report changes
    Micros next_poll_ = 0;
    std::string in_;   // what one service read from the device
    termios found_{};  // the tty's settings when the door opened it
    bool took_exclusive_ = false;
    int found_controls_ = 0;  // TIOCM_DTR and TIOCM_RTS as they were at open
    bool controls_back_ = false;
    std::string reached_;
    pid_t opener_ = 0;  // the process that opened the port and puts it back
    UucpLock lock_;
};

}  // namespace pc::line
