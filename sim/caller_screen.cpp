#include "sim/caller_screen.h"

#include <cstdio>

namespace sim {

namespace {

// The screen keeps at most this much text while no expect matches; a prompt is shorter.
constexpr std::size_t kKeepText = 32 * 1024;

}  // namespace

std::string shown_bytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, u == '\r' ? "\\r" : u == '\n' ? "\\n" : "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// An escape sequence is ESC and one byte, or ESC [ with parameters up to a final byte
// (40h to 7Eh), as ANSI terminals read them.
bool CallerScreen::take(char byte) {
    const auto u = static_cast<unsigned char>(byte);
    switch (escape_) {
        case Escape::esc: escape_ = u == '[' ? Escape::csi : Escape::none; return false;
        case Escape::csi:
            if (u >= 0x40 && u <= 0x7E) escape_ = Escape::none;
            return false;
        case Escape::none:
            if (u == 0x1B) {
                escape_ = Escape::esc;
                return false;
            }
            break;
    }
    text_.push_back(byte);
    if (text_.size() > 2 * kKeepText) {
        const std::size_t drop = text_.size() - kKeepText;
        text_.erase(0, drop);
        scan_from_ = scan_from_ > drop ? scan_from_ - drop : 0;
    }
    if (u == '\r' || u == '\n') return !line_.empty();
    if (u >= 32) line_.push_back(byte);
    return false;
}

bool CallerScreen::find(std::string_view text) {
    if (text != searched_) {
        searched_ = text;
        scan_from_ = 0;
    }
    const auto at = text_.find(text, scan_from_);
    if (at == std::string::npos) {
        // No match can start before the last text.size() - 1 bytes.
        if (text_.size() >= text.size()) scan_from_ = text_.size() - text.size() + 1;
        return false;
    }
    text_.erase(0, at + text.size());
    searched_.clear();
    scan_from_ = 0;
    return true;
}

std::string CallerScreen::end_line() {
    std::string shown = shown_bytes(line_);
    line_.clear();
    return shown;
}

}  // namespace sim
