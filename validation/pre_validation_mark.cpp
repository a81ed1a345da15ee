#include "validation/pre_validation_mark.h"

#include <cstdint>
#include <optional>
#include <string>

#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "session/run.h"
#include "validation/list_rewrite.h"

namespace validation {

namespace {

using pc::dos::kOk;

constexpr std::string_view kMark = "* ";
constexpr std::size_t kMaxLine = 255;  // what a read of one line gives at most

// Line `number` (from 1) of a text file as the screening reads it (CR LF, LF or CR end a line,
// a Ctrl-Z the file): where it begins, in bytes, and its text. No place when the file has
// fewer lines.
struct ListLine {
    int io_result = kOk;
    std::optional<std::int64_t> at;
    std::string text;
};

std::string work_file() { return door::file_path(door::FileId::pre_validation_work_file); }

ListLine find_line(const std::string& name, std::size_t number) {
    ListLine out;
    pc::dos::TextFile file;
    file.assign(name);
    if ((out.io_result = file.reset()) != kOk) return out;
    for (std::size_t n = 1; n <= number; ++n) {
        bool at_end = true;
        if ((out.io_result = file.eof(at_end)) != kOk || at_end) return out;
        const std::int64_t at = file.position();
        if ((out.io_result = file.read_line(out.text, pc::dos::LineEnds::any)) != kOk) return out;
        if (n == number) out.at = at;
    }
    file.close();
    return out;
}

}  // namespace

std::optional<std::string> mark_used_line(std::size_t used_line) {
    const std::string list_name = door::file_path(door::FileId::pre_validation);
    const ListLine line = find_line(list_name, used_line);
    pc::io_check(line.io_result);
    if (!line.at) return std::nullopt;
    pc::io_check(rewrite_list(list_name, work_file(), *line.at, kMark, 0));
    return line.text;
}

MarkTakeBack take_back_mark(std::size_t used_line, std::string_view text) {
    const std::string list_name = door::file_path(door::FileId::pre_validation);
    const ListLine line = find_line(list_name, used_line);
    if (line.io_result != kOk) return {line.io_result, false};
    if (!line.at || line.text != session::cut(std::string(kMark) + std::string(text), kMaxLine))
        return {kOk, true};
    return {rewrite_list(list_name, work_file(), *line.at, {},
                         static_cast<std::int64_t>(kMark.size())),
            false};
}

}  // namespace validation
