// What the modem simulator's two servers share, the scripted call's (simulator.h) and the
// recorded call's (replay.h): the clock and the log's stamp, the listening socket and the
// call it takes, the RFC 2217 greeting, and the modem state told as NOTIFY-MODEMSTATE.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/clock/clock.h"
#include "pc/line/fd_stream.h"
#include "pc/line/line.h"
#include "pc/line/telnet_codec.h"
#include "tools/modemsim/call_end.h"

namespace modemsim {

pc::Micros monotonic_us();

// A log line: the seconds of `at` (microseconds), then the text ("  12.345 DTR off").
std::string stamped(pc::Micros at, const std::string& text);

// Listens on 127.0.0.1:port (0 picks a free one), the socket in *listener: the port, or -1
// with *error.
int listen_on_loopback(int port, int* listener, std::string* error);

// Waits for the door to connect until now() reaches give_up: the connection (non-blocking,
// TCP_NODELAY), or -1. The listening socket is closed once a call is taken.
int accept_call(int* listener, const std::function<pc::Micros()>& now, pc::Micros give_up);

// One call, served until it ends: the door's connection waited for until the timeout, then
// rounds of the call (serve_round) until one says how it ended, and the call's end code
// (end_call). State is a server's: the scripted call's or the recorded call's.
template <typename State>
int serve_one_call(State& s, unsigned timeout_s) {
    s.give_up = s.now() + pc::Micros{timeout_s} * 1'000'000;
    const int conn = s.wait_for_call();
    if (conn < 0) return kTimedOut;
    pc::line::FdStream stream(conn);
    s.answer_call(&stream);
    std::optional<int> code;
    while (!code) code = s.serve_round();
    return s.end_call(*code);
}

// The server's greeting: DO COM-PORT-OPTION, and DO and WILL BINARY and SUPPRESS-GO-AHEAD.
void greet(pc::line::TelnetCodec& codec);

// The modem lines as NOTIFY-MODEMSTATE tells them, when the client has agreed to
// COM-PORT-OPTION: on a change, or always (the client asked); the low nibble the changes
// since the last notice, the client's SET-MODEMSTATE-MASK applied.
class ModemStateTeller {
public:
    void tell(pc::line::TelnetCodec& codec, const pc::line::ModemLines& lines, bool always);
    void set_mask(std::uint8_t mask) { mask_ = mask; }

private:
    std::uint8_t mask_ = 0xFF;
    std::uint8_t last_told_ = 0;
};

}  // namespace modemsim
