#include "rehearsal/host_reading.h"

#include <algorithm>

#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "records/config_record.h"
#include "records/node_status_record.h"
#include "records/validation_key_record.h"
#include "session/run.h"

namespace rehearsal {

using pc::dos::kOk;
using session::run;

std::optional<long> file_size(std::string_view dos_name) {
    pc::dos::SearchRec rec;
    pc::dos::find_first(dos_name, pc::dos::kAttrArchive | pc::dos::kAttrReadOnly, rec);
    if (pc::dos::dos_error() != kOk || (rec.attr & pc::dos::kAttrDirectory) != 0)
        return std::nullopt;
    return rec.size;
}

bool TextLines::open(std::string_view dos_name) {
    file_.assign(dos_name);
    error_ = kOk;
    return file_.reset() == kOk;
}

bool TextLines::next_line(std::string& line) {
    bool at_end = true;
    if (error_ != kOk || (error_ = file_.eof(at_end)) != kOk || at_end) return false;
    return (error_ = file_.read_line(line, pc::dos::LineEnds::any)) == kOk;
}

std::optional<std::vector<std::string>> read_lines(std::string_view dos_name, int* error) {
    TextLines file;
    if (!file.open(dos_name)) {
        *error = kOk;
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; file.next_line(line);) lines.push_back(line);
    *error = file.error();
    return lines;
}

bool has_lf_line_ends(std::string_view dos_name) {
    // The first 64 KB tell: an editor writes one kind of line end throughout.
    constexpr long kLooked = 64 * 1024;
    const auto size = file_size(dos_name);
    if (!size || *size <= 0) return false;
    std::string bytes(static_cast<std::size_t>(std::min(*size, kLooked)), '\0');
    if (read_record(dos_name, bytes.size(), 0, reinterpret_cast<std::uint8_t*>(bytes.data())) !=
        kOk)
        return false;
    bytes.resize(std::min(bytes.find('\x1A'), bytes.size()));
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        if (at == 0 || bytes[at - 1] != '\r') return true;
    return false;
}

int read_record(std::string_view dos_name, std::size_t size, long index, std::uint8_t* bytes) {
    pc::dos::RecordFile file(size);
    file.assign(dos_name);
    int r = file.reset(pc::dos::kOpenRead);
    if (r == kOk) r = file.seek(static_cast<std::int32_t>(index));
    if (r == kOk) r = file.read(bytes);
    file.close();
    return r;
}

std::string validation_key_letters() {
    const std::string name = door::validate_file_name();
    std::string letters;
    records::ValidationKeyRecord key;
    for (long i = 0; read_record(name, key.bytes.size(), i, key.bytes.data()) == pc::dos::kOk; ++i)
        letters += key.key_char();
    return letters;
}

void take_door_directory() { run.door_dir = session::cut(pc::dos::current_directory(), 79); }

int load_configuration() {
    return read_record(run.door_dir + "\\QRIX100.DAT", records::ConfigRecord::kSize, 0,
                       run.config.bytes.data());
}

int load_node_status() {
    return read_record(run.config.bbs_path() + "\\Status.dat", records::NodeStatusRecord::kSize, 0,
                       run.node_status.bytes.data());
}

}  // namespace rehearsal
