// Where a ZMODEM download starts and ends in what the door sends to the caller, as a
// terminal program's automatic download finds them.
//
// The sender opens with a ZRQINIT header ("**" ZDLE "B00"); the receiver is started there
// and has the line from the header on. The sender closes with a ZFIN header, the receiver
// answers with its own, and the sender's last two bytes are "OO" (over and out): what the
// door sends after them is for the caller's screen again. In a session's data every ZDLE
// is escaped, so a header's bytes are never a file's.
#pragma once

#include <string>
#include <string_view>

namespace modemsim {

class ZmodemWatch {
public:
    // Bytes bound for the caller's screen. True when a session starts in them: *shown gets
    // the bytes before its first header, *session the header (with the part of it that
    // came in earlier bytes, which the screen has shown) and what follows, for the receiver.
    bool starts_in(std::string_view bytes, std::string* shown, std::string* session);

    // Bytes bound for the receiver, once a session has started. True when the session ends
    // in them: *session gets the bytes up to the sender's "OO", *after what follows, for the
    // caller's screen. The watch then looks for the next session's start.
    bool ends_in(std::string_view bytes, std::string* session, std::string* after);

private:
    std::string recent_;    // the last bytes looked at, for a header cut between reads
    bool closing_ = false;  // the sender's ZFIN has come
    bool one_o_ = false;    // ... and the first "O" after it
};

}  // namespace modemsim
