// The rfc2217 line: a network serial port, the client side of RFC 2217 (telnet
// COM-PORT-OPTION, option 44) over TCP.
//
// At connection the client offers WILL COM-PORT-OPTION, WILL and DO BINARY and
// SUPPRESS-GO-AHEAD, answers what the server offers (refusing everything else, ECHO
// among it) without answering an answer, and asks for modem-state notices with
// SET-MODEMSTATE-MASK FFh. open() waits a bounded time for the server to agree to
// COM-PORT-OPTION and tell its first NOTIFY-MODEMSTATE, so the program's first carrier check
// sees the true line. A server that does not agree in that time (or refuses) is no serial
// port: it could neither drop DTR nor tell the carrier, so the line is not opened. One that
// agreed but tells no modem state, even when asked again, has its modem lines down: lines
// nobody reported are never taken as up. DTR and RTS changes go out as
// SET-CONTROL, the rate and frame as SET-BAUDRATE, SET-DATASIZE, SET-PARITY and
// SET-STOPSIZE. The server's signature is asked for only when the program asks
// (ask_signature: the line test names the server). Data byte FFh is doubled both ways. A closed or
// reset connection drops every modem line, as a pulled cable does; bytes sent after that are lost.
// The telnet stream is the shared codec's (telnet_codec.h), the socket the shared descriptor
// stream's (fd_stream.h): one send per byte while the connection keeps up, one for the bytes the
// UART hands over together.
//
// The socket is read whenever it has something, however much data waits for the UART, so
// the server's commands, its modem-state notices and its close are seen behind any amount
// of data; data past the receive queue's bound is dropped there as an overrun
// (receive_queue.h), and a read takes a bounded amount at a time.
//
// Lent to a child program (DOS Exec), the line is pumped (line_pump.h): the child's bytes go
// out as data, FFh doubled; the server's data comes to the child with IAC IAC undone, while
// its negotiation is still answered and its modem-state notices still move the modem lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/line/fd_stream.h"
#include "pc/line/line.h"
#include "pc/line/line_pump.h"
#include "pc/line/queued_line.h"
#include "pc/line/telnet_codec.h"

namespace pc::line {

class Rfc2217Line : public QueuedLine, private PumpedLine, private TelnetCodec::Receiver {
public:
    // address is "HOST:PORT". Connects and waits for the server's agreement and first modem
    // state; nullptr with the reason in *error when the server cannot be reached or is no
    // RFC 2217 server (*not_a_serial_port set then). An observer, when given, is told every
    // telnet command of the connection from the first on (line_observer.h).
    static std::unique_ptr<Rfc2217Line> open(const std::string& address, std::string* error,
                                             bool* not_a_serial_port,
                                             LineObserver* observer = nullptr);
    ~Rfc2217Line() override;

    void write_bytes(std::string_view bytes) override;
    bool paces_itself() const override { return true; }

    void set_dtr_rts(bool dtr, bool rts) override;
    ModemLines modem_lines() const override { return lines_; }
    void set_format(unsigned rate, const Frame& frame) override;
    // The connection closed or reset, or no modem state told.
    std::string trouble() const override;
    // The server connected to (it agreed to COM-PORT-OPTION, or the line would not be open).
    std::string reached() const override;
    bool ask_signature() override;
    std::optional<std::string> signature() const override { return signature_; }
    // Subnegotiations from the server dropped as too long.
    std::uint64_t subnegotiations_dropped() const { return codec_.subnegotiations_dropped(); }

    int wait_fd() const override { return stream_.fd(); }
    short wait_events() const override { return stream_.wait_events(); }
    void service(Micros now, bool readable) override;
    void close() override;
    std::unique_ptr<LineLoan> lend(std::string* error) override;

    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kFirstStateTimeoutMs = 2000;
    static constexpr int kCloseLingerMs = 1000;

private:
    Rfc2217Line(int fd, std::string address);

    void wait_for_first_state();
    void receive();
    // What the server's stream holds, as the codec finds it (TelnetCodec::Receiver): data
    // into the receive queue, the modem state into the modem lines; other commands change
    // nothing.
    void data(std::string_view bytes) override;
    void option(TelnetCodec::Side side, std::uint8_t code, bool on) override;
    void com_port(std::uint8_t command, std::string_view value) override;
    void send_command(std::uint8_t command, std::string_view value);
    void put_out();
    void check_gone();

    // The pump's side (line_pump.h).
    void pump_send(std::string_view bytes) override;
    std::size_t pump_unsent() const override { return stream_.queued(); }
    void pump_receive(Micros now, std::size_t room, std::string* received) override;
    void pump_wait_fds(std::vector<WaitFd>* fds) const override;
    void pump_end() override;

    // Where the server stands on COM-PORT-OPTION: asked for, agreed to, or refused.
    enum class ComPort { asked, agreed, refused };

    FdStream stream_;
    std::string address_;
    ComPort com_port_ = ComPort::asked;
    TelnetCodec codec_;
    std::string in_;  // what one service read from the socket
    bool modem_state_seen_ = false;
    bool mask_sent_ = false;
    ModemLines lines_{};
    bool dtr_ = false;
    bool rts_ = false;
    bool controls_sent_ = false;
    std::optional<std::string> signature_;  // the server's answer to SIGNATURE
};

}  // namespace pc::line
