// The CRT keyboard: key-pressed and read-key over the BIOS keyboard, with the extended
// keys delivered as 0 and then their scan code, and the line input with echo.
#include "pc/bios/bios.h"
#include "pc/crt/crt.h"

namespace pc::crt {

namespace {

// The scan code still to be delivered after the 0 of an extended key, or 0.
std::uint8_t g_pending_scan = 0;

constexpr std::uint8_t kBs = 8;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kDel = 127;

}  // namespace

bool key_pressed() { return g_pending_scan != 0 || bios::key_available(); }

std::uint8_t read_key() {
    if (g_pending_scan != 0) {
        const std::uint8_t scan = g_pending_scan;
        g_pending_scan = 0;
        return scan;
    }
    const std::uint16_t code = bios::read_key();
    const auto ch = static_cast<std::uint8_t>(code & 0xFF);
    if (ch == 0) g_pending_scan = static_cast<std::uint8_t>(code >> 8);
    return ch;
}

std::string read_line(std::size_t max_length) {
    std::string line;
    for (;;) {
        const std::uint8_t ch = read_key();
        if (ch == 0) {
            g_pending_scan = 0;  // a key without a character: its scan code is passed over
        } else if (ch == kCr) {
            writeln();
            return line;
        } else if (ch == kBs || ch == kDel) {
            if (!line.empty()) {
                line.pop_back();
                write("\b \b");
            }
        } else if (ch >= 0x20 && line.size() < max_length) {
            line.push_back(static_cast<char>(ch));
            write_char(ch);
        }
    }
}

}  // namespace pc::crt
