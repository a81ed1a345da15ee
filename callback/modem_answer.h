// How the dialer reads what the modem sends after a dial: the echo of the dial command told
// from the answer behind it, a burst gathered as the modem sends it at the port's rate, the
// burst split into the modem's lines, and the modem's own bound on the wait for an answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace callback {

// How long the dialer waits for the next byte of a burst before it takes the burst as
// ended: a little longer than one character at the port's rate (15 ms at 1200 bit/s, 12 at
// 2400, 10 above), and below 1200 bit/s at least three character times, so that a modem's
// answer at 300 bit/s (a character every 33 ms) is read as one burst.
unsigned burst_gap_ms(std::uint32_t rate);

// The modem's echo of the dial command, dropped as it comes in: the received bytes are
// compared, without regard to case, with the command as it was sent; the prefix that
// matches is dropped, and so are the CR and LF bytes right after a whole match. The first
// byte that differs ends the echo: it and every byte after it are the modem's answer. With
// the echo off (ATE0) the first byte differs at once and nothing is dropped.
class EchoFilter {
public:
    // The dial command as sent, without its line end.
    void expect(std::string_view command);
    // Whether the byte belongs to the echo (and is to be dropped).
    bool drop(std::uint8_t byte);
    // Whether bytes are still taken for the echo.
    bool active() const { return active_; }
    void stop() { active_ = false; }

private:
    std::string command_;
    std::size_t matched_ = 0;
    bool active_ = false;
};

// A burst's lines as the modem wrote them: split at CR and at LF, each line's printable
// characters (32 to 126) alone, empty lines left out, and a line equal to the dial command
// (without regard to case) left out wherever it stands: an echo is never an answer.
std::vector<std::string> burst_lines(std::string_view burst, std::string_view dial_command);

// The longest wait for an answer after the dial command, in seconds: a modem waits at most
// 255 s for a carrier (its S7 register's largest value) and then reports, so 260 s, and 2 s
// more for each pause (a comma, or W for the dial tone) in the dial string.
unsigned result_bound_s(std::string_view dial_command);

}  // namespace callback
