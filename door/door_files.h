// The door's files: one row for each file the door reads or writes. A row says where the
// door finds the file (its DOS name rule: which directory, which configuration field), how
// it opens it, its record size, and, for each moment of the run at which the door meets it,
// what a file that is missing, that cannot be opened, or whose read or write fails does to
// the run: the door goes on without it, ends with a termination reason (with the exit
// handler's line for that reason), or ends with the failed operation's I/O error.
//
// The door acts from these rows (start-up, the host files, the screening's lists, the exit
// handler's lines) and the rehearsal describes from them, so what `quorix10 --check` says of
// a file is what the door does with it. A new file is a new row; a new moment at which the
// door meets a file is a new use in its row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/field_encoding.h"
#include "session/exit_reason.h"

namespace door {

// The rows, in the order the rehearsal's check walks them.
enum class FileId : std::uint8_t {
    configuration,
    node_status,
    user_file,
    validation_keys,
    message_boards,
    short_notices,
    opening_screen,
    approved_screen,
    validated_screen,
    already_screen,
    not_local_screen,
    pre_validated_screen,
    validated_letter,
    not_local_letter,
    too_often_letter,
    bad_numbers,
    pre_validation,
    translation,
    trashcan,
    rules,
    door_directory,
    letter_work_file,
    pre_validation_work_file,
    trashcan_work_file,
    activity_log,
    error_log,
    busy_file,
};

// Where the door finds a file.
enum class Place : std::uint8_t {
    door_directory,  // the door's directory
    bbs_directory,   // the configuration's BBS directory
    // The status record's first data directory when the file is there (looked for as
    // spelled, in upper case), else the second.
    data_directory,
    // The first data directory where the file is there, else the second where it is there;
    // none when it is in neither.
    either_data_directory,
    configured,         // the configuration field's path, as it stands
    // The name in the directory of the configuration field's path (the current directory
    // when the path names none): a work file beside the file it is a copy of.
    beside_configured,
    current_directory,  // the bare name, in the door's current directory
};

// How the door opens it.
enum class Opening : std::uint8_t {
    records,      // a binary file of fixed records, with the run's open mode (SHARE's)
    text_read,    // a text file read a line at a time
    screen,       // a screen: the base name with .MSG, or .CLR for an ANSI caller, read
    text_append,  // a text file written at its end, made with its header when missing
    work_file,    // made anew at each use, whatever had the name removed first
    lock_file,    // made new, or opened when it is there, and locked for the whole run
    directory,    // a directory the door makes its files in
    program,      // read by the transfer program the door starts
};

// When in the run the door meets a file.
enum class Moment : std::uint8_t {
    none,        // an unused entry of a row's uses
    start_up,    // every call, before its number is asked for
    screening,   // every call, at the screening of its number
    validation,  // every validation
    letter,      // every letter the door writes
    download,    // every download of the rules
    logging,     // every line the door logs there
};

// What a failure on a file does to the run.
struct End {
    enum class Kind : std::uint8_t {
        goes_on,   // the door goes on without the file (what it does then is its own)
        reason,    // the door ends with the termination reason
        io_error,  // the failed operation's I/O error ends the door (a fatal I/O failure)
    };
    Kind kind = Kind::goes_on;
    session::ExitReason reason = session::ExitReason::normal;  // for Kind::reason

    bool ends_door() const { return kind != Kind::goes_on; }
};
inline constexpr End kGoesOn{};
inline constexpr End kIoError{End::Kind::io_error};
constexpr End ends_with(session::ExitReason reason) { return {End::Kind::reason, reason}; }

struct DoorFile;

// One moment at which the door meets the file: how it opens it then, and what each failure
// there does.
struct FileUse {
    Moment moment = Moment::none;
    Opening opening = Opening::records;
    End missing;     // the file is not there
    End unopenable;  // it is there but cannot be opened (its open mode refused, a directory)
    End failed;      // a read or a write of it fails, or the record wanted is not in it
    // The door looks for the file before it opens it, and so tells a missing file from one
    // it cannot open.
    bool looked_for = false;
    // The exit handler's line for the reason this use ends with (none when it ends with
    // none).
    std::string (*exit_line)(const DoorFile& file) = nullptr;

    // The reason this use ends the door with, if any.
    std::optional<session::ExitReason> reason() const;
};

inline constexpr std::size_t kMaxUses = 2;

// How the door writes a file, for what a write reaches: a file with other names on the host
// (hard links) has what is written in place reach those names too; one written anew (a work
// file taking its place) leaves them with the bytes they had.
enum class Written : std::uint8_t {
    never,     // read only, or a work file or letter made new each time
    in_place,  // written where it stands: records, lines added, the busy file
    anew,      // written anew through its work file, which takes its place
};

struct DoorFile {
    FileId id;
    std::string_view what;  // the file's part, in a few words: "the translation list"
    // The file's name as the sysop and the BBS know it, and as the door's texts name it; a
    // configured file's or a screen's name is the field's value.
    std::string_view name = {};
    Place place;
    std::size_t record_size = 0;  // a binary file's record; 0 for the others
    std::array<FileUse, kMaxUses> uses{};
    // How the door spells the name it opens, where that differs from `name`, and how it
    // spells it in the second data directory, where that differs again.
    std::string_view spelling = {};
    std::string_view second_spelling = {};
    // The configuration field that gives the name (a screen's base name, a configured path).
    std::optional<records::StringField> field = std::nullopt;
    // Whether the door uses the file at all under the configuration (none: always).
    bool (*in_use)() = nullptr;
    Written written = Written::never;

    // The use at that moment; the first use when the file has none there.
    const FileUse& use(Moment moment) const;
    const FileUse& first_use() const { return uses[0]; }
    bool used() const { return in_use == nullptr || in_use(); }
};

// Every row, in FileId order.
std::span<const DoorFile> door_files();
const DoorFile& door_file(FileId id);

// The DOS path the door opens the file at, as the run's values give it now ("" for a file
// in either data directory that is in neither). A screen's path is its base, without .MSG
// or .CLR. For a host file in the data directories it looks for the file there, as the door
// does each time it opens one (a DOS search: it leaves its DOS error).
std::string file_path(const DoorFile& file);
std::string file_path(FileId id);
// The file's name as the door spells it, without its directory: for a configured file or a
// screen the field's value, as it stands.
std::string file_name(const DoorFile& file);
std::string file_name(FileId id);
// The DOS path the door looks for the file at, before it opens it: the name in upper case
// in its directory (the first data directory for a host file there).
std::string looked_for_path(const DoorFile& file);

// The DOS open mode the door opens a file with for the use, for the access checks: the run's
// mode for records, reading for the others.
std::uint8_t open_mode(const FileUse& use);

// The exit handler's line for a reason the table's files end the door with; none for any
// other reason.
std::optional<std::string> file_reason_line(session::ExitReason reason);

}  // namespace door
