// The tty line: a real serial port with a real modem, through termios.
//
// The port is opened exclusively (TIOCEXCL), in raw mode, 8N1, with the rate the UART's
// divisor gives (the nearest standard rate, up to 115200). CLOCAL is set and HUPCL
// cleared: a carrier loss does not hang the descriptor up, and closing the port does not
// drop DTR, so a caller going back to the BBS stays on line; only the program's own DTR
// drop hangs up. DTR and RTS follow the UART through TIOCMBIS and TIOCMBIC; DCD, CTS,
// DSR and RI are read with TIOCMGET every 25 ms, which the UART turns into modem-status
// changes. A port without modem lines (a pseudo-terminal) reports DCD, CTS and DSR up
// and RI off for as long as it is open, as a null-modem cable with its loops would; when
// its far end goes away, DCD, CTS and DSR drop. Bytes go through the shared descriptor
// stream (fd_stream.h): one write per byte while the port keeps up.
//
// Lent to a child program (DOS Exec; tty_lending.cpp), the port is handed over whole: the
// child's standard input and output are the device itself, made blocking for it, and its
// termios settings and file flags come back as they were when the child has ended.
#pragma once

#include <memory>
#include <string>

#include "pc/line/fd_stream.h"
#include "pc/line/line.h"

namespace pc::line {

class TtyLine : public Line {
public:
    // Opens the device; nullptr with the reason in *error when it cannot be used.
    static std::unique_ptr<TtyLine> open(const std::string& device, std::string* error);
    ~TtyLine() override;

    void write_byte(std::uint8_t byte) override;
    bool byte_waiting() const override { return rx_next_ < rx_.size(); }
    std::uint8_t read_byte() override;
    void set_dtr_rts(bool dtr, bool rts) override;
    ModemLines modem_lines() const override { return lines_; }
    void set_format(unsigned rate, const Frame& frame) override;

    int wait_fd() const override { return stream_.fd(); }
    short wait_events() const override;
    Micros next_due() const override;
    void service(Micros now, bool readable) override;
    void close() override;
    std::unique_ptr<LineLoan> lend(std::string* error) override;

    static constexpr Micros kModemPollUs = 25'000;
    // How long power-down waits for the port to take what is still queued.
    static constexpr int kCloseLingerMs = 1000;

private:
    friend class TtyLoan;
    explicit TtyLine(int fd);
    void read_modem_lines();
    void check_gone();

    FdStream stream_;
    bool has_modem_lines_ = false;
    ModemLines lines_{true, true, true, false};
    Micros next_poll_ = 0;
    std::string rx_;
    std::size_t rx_next_ = 0;  // rx_ holds its unread bytes from here
};

}  // namespace pc::line
