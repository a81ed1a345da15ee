#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

constexpr char kStandIn = '?';
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The bytes a text file or a terminal acts on.
bool is_control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Those, and the 8-bit controls some terminals take (9Bh as CSI).
bool is_terminal_control(unsigned char byte) {
    return is_control_byte(byte) || (byte >= 0x80 && byte <= 0x9F);
}

}  // namespace

std::string text_file_line(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (is_control_byte(static_cast<unsigned char>(c))) c = kStandIn;
    return line;
}

// The text with each byte that `shown` says is to be shown as \x and its two hex digits.
template <typename Shown>
std::string escaped(std::string_view text, Shown shown) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (shown(byte)) {
            line += "\\x";
            line += kHexDigits[byte >> 4];
            line += kHexDigits[byte & 0x0F];
        } else {
            line += c;
        }
    }
    return line;
}

std::string terminal_line(std::string_view text) { return escaped(text, is_terminal_control); }

std::string ascii_line(std::string_view text) {
    return escaped(text, [](unsigned char byte) { return byte < 0x20 || byte >= 0x7F; });
}

}  // namespace pc
