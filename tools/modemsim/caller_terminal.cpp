#include "tools/modemsim/caller_terminal.h"

#include <cstdint>

#include "pc/video/video.h"

namespace modemsim {

namespace {

constexpr unsigned char kEsc = 0x1B;

bool plain_parameters(std::string_view p) {
    return p.find_first_not_of("0123456789;") == std::string_view::npos;
}

}  // namespace

std::string CallerTerminal::show(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) take(static_cast<unsigned char>(c), &out);
    return out;
}

void CallerTerminal::take(unsigned char byte, std::string* out) {
    if (state_ == State::escape) {
        if (byte == '[') {
            state_ = State::sequence;
            parameters_.clear();
            unknown_ = quoted_ = false;
            return;
        }
        *out += pc::video::cp437_to_utf8(kEsc);  // no sequence: the ESC is a glyph
        state_ = State::text;
    } else if (state_ == State::sequence) {
        if (quoted_) {
            if (byte == '"') {
                quoted_ = false;
                return;
            }
            if (++quoted_length_ <= kLongestQuote) return;
            state_ = State::text;  // no sequence after all
        } else if (byte == '"') {
            quoted_ = unknown_ = true;
            quoted_length_ = 0;
            return;
        } else if (byte >= 0x30 && byte <= 0x3F) {  // parameters
            if (parameters_.size() < kLongestParameters)
                parameters_ += static_cast<char>(byte);
            else
                unknown_ = true;
            return;
        } else if (byte >= 0x20 && byte <= 0x2F) {  // intermediates: none in ANSI.SYS
            unknown_ = true;
            return;
        } else {
            state_ = State::text;
            if (byte >= 0x40 && byte <= 0x7E) {
                if (!unknown_) end_sequence(static_cast<char>(byte), out);
                return;
            }
            // Any other byte cuts the sequence short and counts as text.
        }
    }
    switch (byte) {
        case kEsc: state_ = State::escape; return;
        case 0x00: return;                           // padding
        case 0x0C: *out += "\x1b[H\x1b[2J"; return;  // a form feed clears
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0D: *out += static_cast<char>(byte); return;
        default: break;
    }
    if (byte >= 0x20 && byte < 0x7F)
        *out += static_cast<char>(byte);
    else
        *out += pc::video::cp437_to_utf8(byte);
}

void CallerTerminal::end_sequence(char final, std::string* out) const {
    const std::string_view p = parameters_;
    switch (final) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'H':
        case 'f':
        case 'K':
        case 'm':
        case 's':
        case 'u':
            if (!plain_parameters(p)) return;
            break;
        case 'J':
            if (!plain_parameters(p)) return;
            if (p == "2") {  // ANSI.SYS clears the screen and homes the cursor
                *out += "\x1b[2J\x1b[H";
                return;
            }
            break;
        case 'n':
            if (p != "6") return;  // the cursor position report, the one ANSI.SYS gives
            break;
        case 'h':
        case 'l':
            if (p != "=7" && p != "?7") return;  // line wrap; the video modes stay the PC's
            *out += "\x1b[?7";
            *out += final;
            return;
        default: return;
    }
    *out += "\x1b[";
    *out += p;
    *out += final;
}

}  // namespace modemsim
