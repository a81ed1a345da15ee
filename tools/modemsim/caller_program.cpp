#include "tools/modemsim/caller_program.h"

#include <cctype>

namespace modemsim {

namespace {

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether the line is a run statement; its command in *command, or the reason it cannot
// be read in *error.
bool run_statement(std::string_view line, std::string* command, std::string* error) {
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (line.substr(i, 3) != "run" || (i + 3 < line.size() && !blank(line[i + 3]))) return false;
    i += 3;
    while (i < line.size() && blank(line[i])) ++i;
    command->clear();
    bool closed = false;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                ++i;
                break;
            }
            // \" and \\ are the only escapes: other backslashes are the shell's.
            if (line[i] == '\\' && i + 1 < line.size() &&
                (line[i + 1] == '"' || line[i + 1] == '\\'))
                ++i;
            *command += line[i];
        }
    }
    while (i < line.size() && blank(line[i])) ++i;
    if (!closed || command->empty() || (i < line.size() && line[i] != '#')) {
        *error = "run needs a command in double quotes";
        return true;
    }
    error->clear();
    return true;
}

}  // namespace

bool parse_script(std::string_view text, sim::CallScript* script,
                  std::vector<CallerProgram>* programs, std::string* error,
                  std::string_view source) {
    // The statements between two run statements are read as the call script reads them,
    // after as many empty lines as come before them, so its line numbers stay right.
    std::size_t chunk_start = 0;  // offset of the first line not read yet
    std::size_t chunk_line = 0;   // and its line number, from 0
    std::size_t offset = 0;
    std::size_t line_number = 0;
    auto read_chunk = [&](std::size_t end) {
        const std::string chunk = std::string(chunk_line, '\n') +
                                  std::string(text.substr(chunk_start, end - chunk_start));
        return sim::parse_call_script(chunk, script, error, source);
    };
    while (offset < text.size()) {
        std::size_t end = text.find('\n', offset);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(offset, end - offset);
        std::string command, why;
        if (run_statement(line, &command, &why)) {
            if (!why.empty()) {
                *error = "line " + std::to_string(line_number + 1) + ": " + why;
                return false;
            }
            if (!read_chunk(offset)) return false;
            std::string origin = "line " + std::to_string(line_number + 1);
            if (!source.empty()) origin = std::string(source) + " " + origin;
            programs->push_back({script->steps.size(), command, origin});
            chunk_start = end < text.size() ? end + 1 : end;
            chunk_line = line_number + 1;
        }
        offset = end + 1;
        ++line_number;
    }
    return read_chunk(text.size());
}

std::string describe(const CallerProgram& program) {
    std::string text = "run \"" + program.command + "\"";
    return program.origin.empty() ? text : program.origin + ": " + text;
}

}  // namespace modemsim
