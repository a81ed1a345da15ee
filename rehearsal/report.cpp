#include "rehearsal/report.h"

#include "pc/dos/dos.h"

namespace rehearsal {

void Report::say(std::string_view text) {
    pc::dos::write_standard(pc::dos::kStandardOutput, std::string(text) + "\n");
}

void Report::line(std::string_view level, std::string_view where, std::string_view text) {
    say(std::string(level) + " " + std::string(where) + ": " + std::string(text));
}

std::string at_line(std::string_view file, std::size_t line_number) {
    return std::string(file) + " line " + std::to_string(line_number);
}

}  // namespace rehearsal
