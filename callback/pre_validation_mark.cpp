#include "callback/pre_validation_mark.h"

#include <cstdint>
#include <optional>
#include <string>

#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"

namespace callback {

namespace {

// Where line `number` (from 1) of a text file begins, in bytes, the lines read as the
// screening reads them; none when the file has fewer lines.
std::optional<std::int64_t> line_start(const std::string& name, std::size_t number) {
    pc::dos::TextFile file;
    file.assign(name);
    pc::io_check(file.reset());
    std::string line;
    for (std::size_t n = 1; n < number; ++n)
        if (!records::next_line(file, line)) return std::nullopt;
    bool at_end = true;
    pc::io_check(file.eof(at_end));
    if (at_end) return std::nullopt;
    return file.position();
}

}  // namespace

void mark_used_line(std::size_t used_line) {
    const std::string list_name = door::file_path(door::FileId::pre_validation);
    const auto at = line_start(list_name, used_line);
    if (!at) return;
    pc::dos::RecordFile list(1);
    list.assign(list_name);
    pc::io_check(list.reset(pc::dos::kOpenRead));
    const std::string work_file = door::file_path(door::FileId::pre_validation_work_file);
    // A work file left behind is removed, and the copy made as a new file.
    pc::dos::erase_file(work_file);
    pc::dos::RecordFile work(1);
    work.assign(work_file);
    pc::io_check(work.create_new());
    pc::io_check(pc::dos::copy_bytes(list, work, *at));
    pc::io_check(work.write_records("* ", 2));
    pc::io_check(pc::dos::copy_bytes(list, work, pc::dos::kToTheEnd));
    list.close();
    pc::io_check(work.close());
    pc::io_check(pc::dos::replace_file(work_file, list_name));
}

}  // namespace callback
