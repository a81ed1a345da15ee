// A call record (pc/record/record_format.h) made into the far end's part of the call, for
// modemsim --replay: what the modem and the caller sent the door, each piece with what the
// door had sent before it and how long after that it came.
//
// The door's side of the record is a stream of tokens: the bytes it sent, and on a port that
// speaks RFC 2217 its DTR and RTS changes and its changes of rate and frame (its telnet
// negotiation is the replay's own). Everything the far end did between two of the door's
// tokens is one answer: it waits for its tail, the door's last tokens before it (at most
// kTailTokens, none from before the answer before it; a byte the record withholds matches
// any byte), and then comes piece by piece at the
// recorded delays after the tail's last token. So the modem echoes each byte of a command,
// answers a dial when the door has sent it, a caller's key comes when the door has sent the
// prompt before it, and a carrier drops as long after the door's last byte as it did.
//
// The password the caller typed is in the record as withheld bytes, with each attempt's
// outcome. Each attempt's keys (those after the last clear of the receive ring, the last
// page pause or the last outcome) become one answer at the place of its first key: the
// right password (the user record's own, which the replay is given) where the record says it
// matched, a wrong one where it did not, then CR, typed at the pace the caller typed. Keys
// that ended a page pause in the window are typed as one blank; withheld bytes the door
// cleared away, or that came after the last outcome, are not typed. The door's echo of the
// keys is no part of any tail.
//
// A port that did not speak RFC 2217 (the server never agreed to COM-PORT-OPTION) is replayed
// as a plain TCP port: the server's bytes as they came, telnet commands and all, answering
// the door's bytes as they went.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/line/line.h"
#include "pc/record/record_format.h"

namespace modemsim {

// The door's tokens: a byte it sent (0 to 255), or one of these.
namespace token {
inline constexpr int any_byte = 256;  // a byte it sent that the record withholds
inline constexpr int dtr_on = 257, dtr_off = 258, rts_on = 259, rts_off = 260;
inline constexpr int format = 261;  // a change of rate or frame
}  // namespace token

// One piece of an answer, delay_us after the answer's tail came.
struct Piece {
    pc::Micros delay_us = 0;
    bool is_lines = false;      // the modem lines move to `lines`, else bytes go to the door
    bool is_close = false;      // the server closes the connection
    std::string bytes;          // for the wire as they are (a plain port's telnet bytes too)
    pc::line::ModemLines lines;
    int record_line = 0;
    std::string what;  // as the log tells it
};

struct Answer {
    std::vector<int> tail;
    std::vector<Piece> pieces;
    int record_line = 0;
};

struct ReplayPlan {
    bool plain = false;                   // the port was a plain TCP port
    pc::line::ModemLines initial_lines;   // as the line reported them at its opening
    std::vector<Answer> answers;
    int port = 0;                         // the record's port
    std::int64_t record_ms = 0;           // the record's length in real time
};

inline constexpr std::size_t kTailTokens = 16;

// The password typed for an attempt the record says did not match, when the right one is
// not it.
inline constexpr std::string_view kWrongPassword = "WRONGPASSWORD";

// The plan of a record; nullopt with the reason in *error when it cannot be made: no port in
// it, or an attempt that matched without the right password to type (right_password empty),
// or an attempt without keys.
std::optional<ReplayPlan> make_replay_plan(const pc::record::Record& record,
                                           const std::string& right_password,
                                           std::string* error);

// The tokens of the door's bytes (withheld ones as token::any_byte).
void append_tokens(std::vector<int>* tokens, std::string_view bytes,
                   const std::vector<bool>* hidden = nullptr);

}  // namespace modemsim
