// The caller's terminal program: what the door sends, as a PC with ANSI.SYS shows it, turned
// into bytes for the terminal modemsim runs on (a UTF-8 ANSI terminal such as xterm).
//
// ANSI.SYS reads ESC [ parameters and a final letter. It knows the cursor moves (A B C D,
// H and f), the saved cursor (s u), the erases (2J clears the screen and homes the cursor,
// K clears to the end of the line), the colours (m), the cursor report (6n) and line wrap
// (=7h, =7l); other sequences it reads and ignores, key reassignments (ESC [ 0;68;"DIR";13p)
// with their quoted texts among them. An ESC
// that starts no sequence shows as its glyph. Of the control codes the terminal obeys BEL,
// BS, TAB, LF and CR, and a form feed clears the screen as a terminal program does; NUL is
// padding and shows nothing; the others, and the bytes from 80h up, show as their code
// page 437 glyphs, in UTF-8. So nothing the door sends can make the terminal do what a PC
// screen would not.
#pragma once

#include <string>
#include <string_view>

namespace modemsim {

class CallerTerminal {
public:
    // The terminal's bytes for what the door sent; a sequence cut between two calls is
    // held until its end comes.
    std::string show(std::string_view bytes);

private:
    enum class State { text, escape, sequence };

    void take(unsigned char byte, std::string* out);
    void end_sequence(char final, std::string* out) const;

    // The longest parameter text a sequence keeps; a longer one is no ANSI.SYS sequence.
    static constexpr std::size_t kLongestParameters = 32;
    // The longest quoted text (a key reassignment's) read in a sequence; past it the
    // sequence is given up and the bytes are text again.
    static constexpr std::size_t kLongestQuote = 256;

    State state_ = State::text;
    std::string parameters_;         // of the sequence being read
    bool unknown_ = false;           // the sequence holds what ANSI.SYS does not read
    bool quoted_ = false;            // in a quoted text of the sequence ...
    std::size_t quoted_length_ = 0;  // ... of this many bytes so far
};

}  // namespace modemsim
