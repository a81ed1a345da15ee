// What a rehearsal prints: one line for each finding, "ok", "note", "warn" or "fail",
// naming the file (and the line of a list) it is about, on standard output, each control
// byte shown as \x and its hex digits (pc::terminal_line).
//   fail C:\DOOR\LIST: I/O error 100 (disk read error): a read fails: the door ends with 100
// Every line fits an 80-column terminal: a longer one is broken between words
// (pc::wrap_columns), a finding's continuation lines indented to its text (5 blanks), a
// plain line's by 2, a quoted line's (quote) by 7.
#pragma once

#include <string>
#include <string_view>

namespace rehearsal {

class Report {
public:
    void ok(std::string_view where, std::string_view text) { line("ok  ", where, text); }
    // Something the sysop should know that works as it is.
    void note(std::string_view where, std::string_view text) { line("note", where, text); }
    void warn(std::string_view where, std::string_view text) { line("warn", where, text); }
    void fail(std::string_view where, std::string_view text) {
        ++failures_;
        line("fail", where, text);
    }
    // A file the door could not open, read or write: the failure's one line, as the door
    // reports it when such a failure ends a run (pc::io_failure_line, with its cause), then
    // what it means.
    void fail_io(int io_error, std::string_view dos_path, std::string_view cause,
                 std::string_view consequence);
    // The same for a failure the door goes on after.
    void warn_io(int io_error, std::string_view dos_path, std::string_view cause,
                 std::string_view consequence);
    // A plain line of the dry run's account.
    void say(std::string_view text);
    // A line of what a device answered, shown as it came under the finding before it (5
    // blanks in front).
    void quote(std::string_view text);

    int failures() const { return failures_; }

    // The column a finding's text continues at on its next lines.
    static constexpr std::size_t kFindingIndent = 5;

private:
    void print(std::string_view text, std::size_t indent);
    void line(std::string_view level, std::string_view where, std::string_view text);
    int failures_ = 0;
};

// "LIST line 3": the list's name and the line's number.
std::string at_line(std::string_view file, std::size_t line_number);

// The text in double quotes, as the findings cite a value.
std::string quoted(std::string_view text);

}  // namespace rehearsal
