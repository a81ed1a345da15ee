// Decoding of the terminal's key bytes into BIOS key codes.
#include "pc/video/terminal_keys.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "pc/bios/bios.h"
#include "pc/video/video.h"

namespace pc::video {

namespace {

using namespace pc::bios;

constexpr char kEsc = 0x1B;
constexpr char kDel = 0x7F;  // what most terminals send for the Backspace key
constexpr std::uint16_t kNoKey = 0;

// One decoded piece of input: how many bytes it took and the key it gives (kNoKey for a
// sequence of a key the PC keyboard lacks). length 0: the bytes so far are incomplete.
struct Piece {
    std::size_t length;
    std::uint16_t key;
};

// CSI n ~ (VT220 editing and function keys).
std::uint16_t tilde_key(int n) {
    switch (n) {
        case 1:
        case 7: return kKeyHome;
        case 2: return kKeyInsert;
        case 3: return kKeyDelete;
        case 4:
        case 8: return kKeyEnd;
        case 5: return kKeyPageUp;
        case 6: return kKeyPageDown;
        default: break;
    }
    if (n >= 11 && n <= 15) return key_f(n - 10);  // F1-F5
    if (n >= 17 && n <= 21) return key_f(n - 11);  // F6-F10
    return kNoKey;
}

// The final letter of CSI and SS3 sequences (cursor keys, Home, End, F1-F4).
std::uint16_t letter_key(char final) {
    switch (final) {
        case 'A': return kKeyUp;
        case 'B': return kKeyDown;
        case 'C': return kKeyRight;
        case 'D': return kKeyLeft;
        case 'H': return kKeyHome;
        case 'F': return kKeyEnd;
        case 'Z': return kKeyShiftTab;
        case 'P': return key_f(1);
        case 'Q': return key_f(2);
        case 'R': return key_f(3);
        case 'S': return key_f(4);
        default: return kNoKey;
    }
}

bool in_range(char c, int low, int high) {
    const auto u = static_cast<unsigned char>(c);
    return u >= low && u <= high;
}

// The shift key of xterm's modifier parameter (1 + 1 Shift, 2 Alt, 4 Ctrl, 8 Meta), Meta
// taken as Alt, in the keyboard's order: Alt before Ctrl before Shift.
KeyShift shift_of(int modifier) {
    const int held = modifier - 1;
    if (held <= 0) return KeyShift::none;
    if ((held & (2 | 8)) != 0) return KeyShift::alt;
    if ((held & 4) != 0) return KeyShift::ctrl;
    return (held & 1) != 0 ? KeyShift::shift : KeyShift::none;
}

// A key with its shift key held: the function keys have a code for each, the cursor keys,
// Home and End one with Ctrl; any other key (and those with another shift) stays itself,
// no key included.
std::uint16_t shifted(std::uint16_t key, KeyShift held) {
    if (key >= kKeyF1 && key <= kKeyF10) return key_f((key >> 8) - (kKeyF1 >> 8) + 1, held);
    if (held != KeyShift::ctrl) return key;
    switch (key) {
        case kKeyLeft: return kKeyCtrlLeft;
        case kKeyRight: return kKeyCtrlRight;
        case kKeyUp: return kKeyCtrlUp;
        case kKeyDown: return kKeyCtrlDown;
        case kKeyHome: return kKeyCtrlHome;
        case kKeyEnd: return kKeyCtrlEnd;
        default: return key;
    }
}

// The longest key sequence taken; a longer run of parameters is no key's.
constexpr std::size_t kLongestSequence = 64;

// The numeric parameters of a sequence from `from` on (digits and ';'; the other parameter
// bytes are passed over): the first two numbers, and where the parameters end.
struct Parameters {
    int numbers[2] = {0, 0};
    std::size_t end = 0;
};

Parameters parameters(std::string_view s, std::size_t from) {
    Parameters p;
    std::size_t index = 0;
    std::size_t i = from;
    for (; i < s.size() && in_range(s[i], 0x30, 0x3F); ++i) {
        if (s[i] == ';') {
            ++index;
        } else if (index < 2 && in_range(s[i], '0', '9') && p.numbers[index] < 1000) {
            p.numbers[index] = p.numbers[index] * 10 + (s[i] - '0');
        }
    }
    p.end = i;
    return p;
}

// ESC [ parameters intermediates final; ESC [ [ A-E (Linux console F1-F5). A second
// parameter is xterm's modifier (ESC [ 1 ; 5 D for Ctrl-Left, ESC [ 15 ; 2 ~ for Shift-F5).
Piece csi(std::string_view s) {
    if (s.size() < 3) return {0, kNoKey};
    if (s[2] == '[') {
        if (s.size() < 4) return {0, kNoKey};
        return {4, in_range(s[3], 'A', 'E') ? key_f(s[3] - 'A' + 1) : kNoKey};
    }
    const Parameters p = parameters(s, 2);
    std::size_t i = p.end;
    while (i < s.size() && in_range(s[i], 0x20, 0x2F)) ++i;
    if (i >= kLongestSequence) return {1, kKeyEscape};  // not a sequence after all
    if (i == s.size()) return {0, kNoKey};
    if (!in_range(s[i], 0x40, 0x7E)) return {1, kKeyEscape};
    const std::uint16_t key = s[i] == '~' ? tilde_key(p.numbers[0]) : letter_key(s[i]);
    return {i + 1, shifted(key, shift_of(p.numbers[1]))};
}

// ESC O letter (cursor keys in application mode, F1-F4, keypad Enter), and the older form
// with the modifier before the letter (ESC O 2 P for Shift-F1).
Piece ss3(std::string_view s) {
    if (s.size() < 3) return {0, kNoKey};
    const Parameters p = parameters(s, 2);
    if (p.end == 2) return {3, s[2] == 'M' ? kKeyEnter : letter_key(s[2])};
    if (p.end >= kLongestSequence || (p.end < s.size() && !in_range(s[p.end], 0x40, 0x7E)))
        return {1, kKeyEscape};
    if (p.end == s.size()) return {0, kNoKey};
    const int modifier = p.numbers[1] != 0 ? p.numbers[1] : p.numbers[0];
    return {p.end + 1, shifted(letter_key(s[p.end]), shift_of(modifier))};
}

// A UTF-8 character: its code page 437 byte with scan code 0, as Alt and the keypad
// typed it on a PC; a character without one is dropped, a malformed byte skipped.
Piece utf8(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {1, kNoKey};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == s.size()) return {0, kNoKey};
        if (!in_range(s[i], 0x80, 0xBF)) return {1, kNoKey};
        code = code << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    const auto byte = unicode_to_cp437(code);
    return {length, byte ? std::uint16_t{*byte} : kNoKey};
}

// The bytes of a key that is no escape sequence and no character beyond ASCII.
Piece plain_key(std::string_view s) {
    if (s[0] == kEsc) {
        if (s.size() < 2) return {0, kNoKey};
        if (s[1] == '[') return csi(s);
        if (s[1] == 'O') return ss3(s);
        return {1, kKeyEscape};
    }
    if (s[0] == kDel) return {1, kKeyBackspace};
    return {1, key_code_for_char(static_cast<std::uint8_t>(s[0]))};
}

// The longest character of any codeset, in bytes (GB18030's and UTF-8's are 4).
constexpr std::size_t kLongestCharacter = 4;

}  // namespace

// A character of another codeset, through the C library's converter to UTF-32.
struct TerminalKeys::Converter {
    iconv_t cd;

    explicit Converter(iconv_t c) : cd(c) {}
    ~Converter() { iconv_close(cd); }

    Piece character(std::string_view s) const {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
        char* in = const_cast<char*>(s.data());
        std::size_t in_left = std::min(s.size(), kLongestCharacter);
        const std::size_t given = in_left;
        unsigned char out[4];
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        const std::size_t done = iconv(cd, &in, &in_left, &out_at, &out_left);
        if (out_left == 0) {  // one character: its bytes were the ones taken
            const char32_t code = out[0] | out[1] << 8 | out[2] << 16 | char32_t{out[3]} << 24;
            const auto byte = unicode_to_cp437(code);
            return {given - in_left, byte ? std::uint16_t{*byte} : kNoKey};
        }
        if (done == static_cast<std::size_t>(-1) && errno == EINVAL && given < kLongestCharacter)
            return {0, kNoKey};  // the rest of it is still to come
        return {1, kNoKey};      // no character of the codeset: the byte is passed over
    }
};

TerminalKeys::TerminalKeys() = default;
TerminalKeys::~TerminalKeys() = default;

void TerminalKeys::use_codeset(const std::string& name) {
    converter_.reset();
    utf8_ = name == "UTF-8";
    if (utf8_) return;
    const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) converter_ = std::make_unique<Converter>(cd);
}

std::vector<std::uint16_t> TerminalKeys::feed(std::string_view bytes) {
    held_.append(bytes);
    return decode(false);
}

std::vector<std::uint16_t> TerminalKeys::flush() { return decode(true); }

std::vector<std::uint16_t> TerminalKeys::decode(bool at_end) {
    std::vector<std::uint16_t> keys;
    std::size_t pos = 0;
    while (pos < held_.size()) {
        const std::string_view rest = std::string_view(held_).substr(pos);
        Piece piece = !in_range(rest[0], 0x80, 0xFF) ? plain_key(rest)
                      : utf8_                        ? utf8(rest)
                      : converter_                   ? converter_->character(rest)
                                                     : Piece{1, kNoKey};
        if (piece.length == 0) {
            if (!at_end) break;
            // Incomplete at the end: an ESC stands alone, a partial character is dropped.
            piece = {1, held_[pos] == kEsc ? kKeyEscape : kNoKey};
        }
        if (piece.key != kNoKey) keys.push_back(piece.key);
        pos += piece.length;
    }
    held_.erase(0, pos);
    return keys;
}

}  // namespace pc::video
