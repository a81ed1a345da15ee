#include "rehearsal/host_reading.h"

#include <algorithm>
#include <cstdint>

#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "records/config_record.h"
#include "records/node_status_record.h"
#include "records/text_utils.h"
#include "records/validation_key_record.h"
#include "session/run.h"

namespace rehearsal {

using pc::dos::kOk;
using session::run;

std::optional<long> file_size(std::string_view dos_name) {
    pc::dos::SearchRec rec;
    pc::dos::find_first(dos_name, pc::dos::kAttrArchive | pc::dos::kAttrReadOnly, rec);
    if (pc::dos::dos_error() != kOk || (rec.attr() & pc::dos::kAttrDirectory) != 0)
        return std::nullopt;
    return rec.size();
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
    const std::string name = door::file_path(door::FileId::validation_keys);
    std::string letters;
    records::ValidationKeyRecord key;
    for (long i = 0; read_record(name, key.bytes.size(), i, key.bytes.data()) == pc::dos::kOk; ++i)
        letters += key.key_char();
    return letters;
}

void take_start_up_values() {
    run.door_dir = session::cut(pc::dos::current_directory(), 79);
    run.file_open_mode =
        pc::dos::share_installed() ? pc::dos::kOpenReadWriteDenyNone : pc::dos::kOpenReadWrite;
}

std::string reason_code(session::ExitReason reason) {
    return records::number_text(static_cast<int>(reason));
}

std::string end_code(const door::End& end, int io_error) {
    return end.kind == door::End::Kind::reason ? reason_code(end.reason)
                                               : records::number_text(io_error);
}

std::string every_end(door::Moment moment, const door::End& end, int io_error) {
    switch (moment) {
        case door::Moment::validation:
            return "every validation ends with " + end_code(end, io_error);
        case door::Moment::letter:
            return "every letter ends the door with " + end_code(end, io_error);
        default: return "every call ends with " + end_code(end, io_error);
    }
}

bool door_opens(Report& report, std::string_view dos_path, const door::FileUse& use,
                std::string_view missing) {
    std::string cause;
    const int error = pc::dos::open_access(dos_path, door::open_mode(use), &cause);
    if (error == kOk) return true;
    if (!missing.empty() && (error == pc::dos::kFileNotFound || error == pc::dos::kPathNotFound))
        cause = std::string(missing) + (cause.empty() ? "" : "; " + cause);
    report.fail_io(error, dos_path, cause, every_end(use.moment, use.unopenable, error));
    return false;
}

std::string in_neither_data_directory() {
    return "in neither data directory (" + run.node_status.first_data_dir() + " nor " +
           run.node_status.second_data_dir() + ")";
}

bool looks_like_door_directory() {
    using door::FileId;
    // The names as a new configuration has them: the lists, the logs, the opening screen.
    const records::ConfigRecord defaults = records::ConfigRecord::defaults();
    std::vector<std::string> names;
    for (const FileId id : {FileId::translation, FileId::bad_numbers, FileId::pre_validation,
                            FileId::trashcan, FileId::activity_log, FileId::error_log}) {
        const door::DoorFile& file = door::door_file(id);
        names.push_back(file.field ? defaults.string_at(*file.field) : std::string(file.name));
    }
    const std::string screen = defaults.string_at(*door::door_file(FileId::opening_screen).field);
    names.push_back(screen + ".MSG");
    names.push_back(screen + ".CLR");
    for (const std::string& name : names)
        if (records::file_exists(run.door_dir + "\\" + records::upper_text(name))) return true;
    return false;
}

bool configuration_opens(Report& report) {
    const door::DoorFile& config = door::door_file(door::FileId::configuration);
    const door::FileUse& use = config.use(door::Moment::start_up);
    const std::string name = door::file_path(config);
    std::string cause;
    const int error = pc::dos::open_access(name, door::open_mode(use), &cause);
    if (error == kOk) return true;
    const std::string end = every_end(use.moment, use.unopenable, error);
    if (error != pc::dos::kFileNotFound || !cause.empty())
        report.fail_io(error, name, cause, end);
    else if (looks_like_door_directory())
        report.fail_io(error, name, cause, end + " (run qrixcfg here)");
    else
        report.fail_io(error, name, "not found here",
                       "the door runs in its own directory, the one with " +
                           std::string(config.name) + " and its lists; run the check there");
    return false;
}

namespace {

// The first record of a file of the door's table, as start-up reads it.
int load_first_record(door::FileId id, std::uint8_t* bytes) {
    const door::DoorFile& file = door::door_file(id);
    return read_record(door::file_path(file), file.record_size, 0, bytes);
}

}  // namespace

int load_configuration() {
    return load_first_record(door::FileId::configuration, run.config.bytes.data());
}

int load_node_status() {
    return load_first_record(door::FileId::node_status, run.node_status.bytes.data());
}

}  // namespace rehearsal
