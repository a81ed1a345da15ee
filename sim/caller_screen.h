// What the caller sees of what the program sends: the text with escape sequences (ANSI
// colours, cursor moves) left out, kept for the caller's expect steps, and cut into lines
// for a log.
#pragma once

#include <string>
#include <string_view>

namespace sim {

class CallerScreen {
public:
    // A byte the program sent while the caller was on line. True when it ended a line that
    // holds text (a CR or LF after printable text): end_line() gives it.
    bool take(char byte);

    // Whether text has appeared since the last match; a match moves the next search past
    // it, so a prompt sent twice is found twice.
    bool find(std::string_view text);

    // The line being drawn, as a log shows it (printable ASCII as it is, other bytes as
    // \xHH), and starts a new one.
    std::string end_line();
    bool line_empty() const { return line_.empty(); }

private:
    enum class Escape { none, esc, csi };

    Escape escape_ = Escape::none;
    std::string text_;           // the screen's text since the last match
    std::string searched_;       // the text of the last failed search ...
    std::size_t scan_from_ = 0;  // ... and where a match can still start
    std::string line_;
};

// Bytes made readable for a log: printable ASCII as it is, CR and LF as \r and \n, others
// as \xHH.
std::string shown_bytes(std::string_view bytes);

}  // namespace sim
