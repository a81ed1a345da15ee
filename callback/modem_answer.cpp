/*
 * Separates a modem's answer from the echo of the dial command and computes the time limits for
 * reading it. EchoFilter keeps its match position between bytes, so expect must precede drop for
 * each command. burst_lines needs no such state and removes echoes that fill a whole line.
 */
#include "callback/modem_answer.h"

#include "records/text_utils.h"

namespace callback {

namespace {

constexpr char kCr = 13, kLf = 10;

using records::upper_case;

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_case(a[i]) != upper_case(b[i])) return false;
    return true;
}

}  // namespace

unsigned burst_gap_ms(std::uint32_t rate) {
    if (rate == 1200) return 15;
    if (rate == 2400) return 12;
    // Rate 0 must stay out of this division; 300 gives 30299 / 300 = 100 ms.
    if (rate > 0 && rate < 1200) {
        // Three characters of 10 bits, rounded up.
        const unsigned three_chars = static_cast<unsigned>((30'000 + rate - 1) / rate);
        return three_chars > 10 ? three_chars : 10;
    }
    return 10;
}

void EchoFilter::expect(std::string_view command) {
    command_ = command;
    matched_ = 0;
    active_ = true;
}

bool EchoFilter::drop(std::uint8_t byte) {
    if (!active_) return false;
    const char c = static_cast<char>(byte);
    if (matched_ < command_.size()) {
        if (upper_case(c) == upper_case(command_[matched_])) {
            ++matched_;
            return true;
        }
    } else if (c == kCr || c == kLf) {
        return true;  // the line end after the whole echo
    }
    // Stays off until the next expect, so later answer bytes resembling the command are kept.
    active_ = false;
    return false;
}

std::vector<std::string> burst_lines(std::string_view burst, std::string_view dial_command) {
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        if (!line.empty() && !same_text(line, dial_command)) lines.push_back(line);
        line.clear();
    };
    for (const char c : burst) {
        if (c == kCr || c == kLf)
            end_line();
        else if (c >= 32 && c <= 126)
            line += c;
    }
    // Keeps a last line that has no CR or LF behind it.
    end_line();
    return lines;
}

unsigned result_bound_s(std::string_view dial_command) {
    unsigned pauses = 0;
    // Each match adds 1: "ATDT9,W5" has two, giving 264 s.
    for (const char c : dial_command) pauses += c == ',' || upper_case(c) == 'W';
    return 260 + 2 * pauses;
}

}  // namespace callback
