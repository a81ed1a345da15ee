// What a rehearsal prints: one line for each finding, "ok", "warn" or "fail", naming the
// file (and the line of a list) it is about, on standard output.
#pragma once

#include <string>
#include <string_view>

namespace rehearsal {

class Report {
public:
    void ok(std::string_view where, std::string_view text) { line("ok  ", where, text); }
    void warn(std::string_view where, std::string_view text) { line("warn", where, text); }
    void fail(std::string_view where, std::string_view text) {
        ++failures_;
        line("fail", where, text);
    }
    // A plain line of the dry run's account.
    void say(std::string_view text);

    int failures() const { return failures_; }

private:
    void line(std::string_view level, std::string_view where, std::string_view text);
    int failures_ = 0;
};

// "QRIX_BAD.FON line 3".
std::string at_line(std::string_view file, std::size_t line_number);

}  // namespace rehearsal
