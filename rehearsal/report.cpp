#include "rehearsal/report.h"

#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"

namespace rehearsal {

void Report::print(std::string_view text, std::size_t indent) {
    // Names, paths and list lines come from the host's records and the sysop's files: their
    // control bytes are shown, never sent to the terminal the report is read on. The lines
    // are broken after that, so a shown byte's four characters count as they print.
    pc::dos::write_standard(pc::dos::kStandardOutput,
                            pc::wrap_columns(pc::terminal_line(text), 80, indent) + "\n");
}

void Report::say(std::string_view text) { print(text, 2); }

void Report::quote(std::string_view text) {
    print(std::string(kFindingIndent, ' ') + std::string(text), kFindingIndent + 2);
}

void Report::line(std::string_view level, std::string_view where, std::string_view text) {
    print(std::string(level) + " " + std::string(where) + ": " + std::string(text), kFindingIndent);
}

void Report::fail_io(int io_error, std::string_view dos_path, std::string_view cause,
                     std::string_view consequence) {
    ++failures_;
    line("fail", pc::io_failure_line(io_error, pc::dos::path_shown(dos_path), cause), consequence);
}

void Report::warn_io(int io_error, std::string_view dos_path, std::string_view cause,
                     std::string_view consequence) {
    line("warn", pc::io_failure_line(io_error, pc::dos::path_shown(dos_path), cause), consequence);
}

std::string at_line(std::string_view file, std::size_t line_number) {
    return std::string(file) + " line " + std::to_string(line_number);
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace rehearsal
