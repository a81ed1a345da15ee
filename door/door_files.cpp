#include "door/door_files.h"

#include <iterator>

#include "pc/dos/files.h"
#include "records/config_record.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/short_notice_record.h"
#include "records/text_utils.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"
#include "session/run.h"

namespace door {

using session::ExitReason;
using session::run;

namespace {

using ExitLine = std::string (*)(const DoorFile& file);

constexpr FileUse meets(Moment moment, Opening opening, End missing, End unopenable, End failed,
                        bool looked_for = false, ExitLine exit_line = nullptr) {
    return {moment, opening, missing, unopenable, failed, looked_for, exit_line};
}

// The exit handler's lines for the reasons the files end the door with.
std::string accessing(std::string_view what) { return "Error Accessing the " + std::string(what); }

std::string path_line(const DoorFile& f) { return accessing(looked_for_path(f)) + " file."; }
std::string user_search_line(const DoorFile& f) {
    return accessing(f.name) + " to search for user #" + run.user_number_parameter;
}
std::string keys_line(const DoorFile& f) {
    return accessing(f.name) + " to get the validation information.";
}
std::string translation_line(const DoorFile& f) {
    return accessing(looked_for_path(f)) + " for translation information.";
}
std::string user_update_line(const DoorFile& f) {
    return accessing(f.name) + " to update " + run.user.real_name();
}
std::string notices_line(const DoorFile& f) { return accessing(f.name) + " file..."; }

// The rows. A use reads meets(moment, opening, missing, unopenable, failed, looked for
// first, exit handler's line).
constexpr DoorFile kFiles[] = {
    {.id = FileId::configuration,
     .what = "the configuration",
     .name = "QRIX100.DAT",
     .place = Place::door_directory,
     .record_size = records::ConfigRecord::kSize,
     // A record that cannot be read leaves the settings as they were: the door goes on.
     .uses = {meets(Moment::start_up, Opening::records, ends_with(ExitReason::config_missing),
                    ends_with(ExitReason::config_missing), kGoesOn, true, path_line)}},
    {.id = FileId::node_status,
     .what = "the BBS's status",
     .name = "STATUS.DAT",
     .place = Place::bbs_directory,
     .record_size = records::NodeStatusRecord::kSize,
     .uses = {meets(Moment::start_up, Opening::records, ends_with(ExitReason::status_missing),
                    ends_with(ExitReason::status_missing), ends_with(ExitReason::status_missing),
                    true, path_line)},
     .spelling = "Status.dat"},
    {.id = FileId::user_file,
     .what = "the BBS's users",
     .name = "USER.LST",
     .place = Place::data_directory,
     .record_size = records::UserRecord::kSize,
     .uses = {meets(Moment::start_up, Opening::records, ends_with(ExitReason::user_file),
                    ends_with(ExitReason::user_file), ends_with(ExitReason::user_file), false,
                    user_search_line),
              meets(Moment::validation, Opening::records, ends_with(ExitReason::user_update),
                    ends_with(ExitReason::user_update), ends_with(ExitReason::user_update), false,
                    user_update_line)},
     .spelling = "User.lst",
     .second_spelling = "USER.LST",
     .written = Written::in_place},
    {.id = FileId::validation_keys,
     .what = "the BBS's validation keys",
     .name = "VALIDATE.DAT",
     .place = Place::data_directory,
     .record_size = records::ValidationKeyRecord::kSize,
     // A record that cannot be read is passed over; at start-up the local screen says so.
     .uses = {meets(Moment::start_up, Opening::records, ends_with(ExitReason::validate_file),
                    ends_with(ExitReason::validate_file), kGoesOn, false, keys_line),
              meets(Moment::screening, Opening::records, ends_with(ExitReason::validate_file),
                    ends_with(ExitReason::validate_file), kGoesOn, false, keys_line)},
     .spelling = "Validate.dat",
     .second_spelling = "Validate.Dat"},
    {.id = FileId::message_boards,
     .what = "the BBS's message boards",
     .name = "MBOARDS.DAT",
     .place = Place::either_data_directory,
     .record_size = records::MessageBoardRecord::kSize,
     // In neither data directory: no letter is written.
     .uses = {meets(Moment::letter, Opening::records, kGoesOn, kIoError, kIoError, true)}},
    {.id = FileId::short_notices,
     .what = "the BBS's short notices",
     .name = "SHORTMSG.DAT",
     .place = Place::data_directory,
     .record_size = records::ShortNoticeRecord::kSize,
     // Never made by the door. A record that stays locked by another program counts as a
     // file that cannot be opened.
     .uses = {meets(Moment::validation, Opening::records, ends_with(ExitReason::short_notice),
                    ends_with(ExitReason::short_notice), kIoError, false, notices_line)},
     // After the data directory's own backslash: two in a row, which DOS takes as one.
     .spelling = "\\SHORTMSG.DAT",
     .written = Written::in_place},
    // The screens: a missing or unopenable screen shows nothing in its place.
    {.id = FileId::opening_screen,
     .what = "the opening screen",
     .place = Place::door_directory,
     .uses = {meets(Moment::start_up, Opening::screen, kGoesOn, kGoesOn, kIoError)},
     .field = records::ConfigRecord::kOpeningScreen},
    {.id = FileId::approved_screen,
     .what = "the approved screen",
     .place = Place::door_directory,
     .uses = {meets(Moment::screening, Opening::screen, kGoesOn, kGoesOn, kIoError)},
     .field = records::ConfigRecord::kApprovedScreen},
    {.id = FileId::validated_screen,
     .what = "the validated screen",
     .place = Place::door_directory,
     .uses = {meets(Moment::validation, Opening::screen, kGoesOn, kGoesOn, kIoError)},
     .field = records::ConfigRecord::kValidatedScreen},
    {.id = FileId::already_screen,
     .what = "the already-validated screen",
     .place = Place::door_directory,
     .uses = {meets(Moment::screening, Opening::screen, kGoesOn, kGoesOn, kIoError)},
     .field = records::ConfigRecord::kAlreadyScreen},
    {.id = FileId::not_local_screen,
     .what = "the not-local screen",
     .place = Place::door_directory,
     .uses = {meets(Moment::screening, Opening::screen, kGoesOn, kGoesOn, kIoError)},
     .field = records::ConfigRecord::kNotLocalScreen},
    {.id = FileId::pre_validated_screen,
     .what = "the pre-validated screen",
     .name = "PREVALED",
     .place = Place::door_directory,
     .uses = {meets(Moment::validation, Opening::screen, kGoesOn, kGoesOn, kIoError)}},
    // The letters' templates: a missing one writes no letter.
    {.id = FileId::validated_letter,
     .what = "the validated caller's letter",
     .name = "VALDUSER.TPL",
     .place = Place::current_directory,
     .uses = {meets(Moment::letter, Opening::text_read, kGoesOn, kIoError, kIoError, true)}},
    {.id = FileId::not_local_letter,
     .what = "the not-local caller's letter",
     .name = "NOTLOCAL.TPL",
     .place = Place::current_directory,
     .uses = {meets(Moment::letter, Opening::text_read, kGoesOn, kIoError, kIoError, true)}},
    {.id = FileId::too_often_letter,
     .what = "the letter to a number validated too often",
     .name = "QRIXTRSH.TPL",
     .place = Place::current_directory,
     .uses = {meets(Moment::letter, Opening::text_read, kGoesOn, kIoError, kIoError, true)}},
    // The screening's lists.
    {.id = FileId::bad_numbers,
     .what = "the bad-number list",
     .name = "QRIX_BAD.FON",
     .place = Place::door_directory,
     // A missing list refuses nothing; the log warns of it at every call.
     .uses = {meets(Moment::screening, Opening::text_read, kGoesOn, kIoError, kIoError, true)}},
    {.id = FileId::pre_validation,
     .what = "the pre-validation list",
     .name = "PRE_VAL.LST",
     .place = Place::door_directory,
     // One that cannot be opened is taken for none. Its used line is marked through the
     // work file, which then takes the list's place.
     .uses = {meets(Moment::screening, Opening::text_read, kGoesOn, kGoesOn, kIoError, true),
              meets(Moment::validation, Opening::work_file, kIoError, kIoError, kIoError)},
     .written = Written::anew},
    {.id = FileId::translation,
     .what = "the translation list",
     .name = "QRIXFON.LST",
     .place = Place::door_directory,
     .uses = {meets(Moment::screening, Opening::text_read, ends_with(ExitReason::translation_file),
                    ends_with(ExitReason::translation_file), kIoError, false, translation_line)},
     .spelling = "QrixFon.lst"},
    {.id = FileId::trashcan,
     .what = "the trashcan list",
     .place = Place::configured,
     // Read at the screening (one that cannot be opened counts no validation), written at
     // each validation before the caller's access is raised (made with its header), under
     // one record lock that every node's append and take-back holds.
     .uses = {meets(Moment::screening, Opening::text_read, kGoesOn, kGoesOn, kIoError),
              meets(Moment::validation, Opening::text_append, kGoesOn, kIoError, kIoError)},
     .field = records::ConfigRecord::kTrashcanFile,
     .written = Written::in_place},
    {.id = FileId::rules,
     .what = "the rules file",
     .place = Place::configured,
     // Without it the download fails, and the log says so.
     .uses = {meets(Moment::download, Opening::program, kGoesOn, kGoesOn, kGoesOn, true)},
     .field = records::ConfigRecord::kRulesFile,
     .in_use = [] { return run.config.rules_downloadable(); }},
    // The door's directory itself (a row without a name): the door ends at once when it
    // may not make its files there.
    {.id = FileId::door_directory,
     .what = "the door's directory",
     .place = Place::door_directory,
     .uses = {meets(Moment::start_up, Opening::directory, kIoError, kIoError, kIoError)}},
    {.id = FileId::letter_work_file,
     .what = "the letter's work file",
     .name = "$QRIX$.TPL",
     .place = Place::current_directory,
     .uses = {meets(Moment::letter, Opening::work_file, kGoesOn, kIoError, kIoError)}},
    {.id = FileId::pre_validation_work_file,
     .what = "the marked copy of the pre-validation list",
     .name = "$TMPVAL$.$$$",
     .place = Place::door_directory,
     .uses = {meets(Moment::validation, Opening::work_file, kGoesOn, kIoError, kIoError)}},
    // A validation that is not counted after all (the record could not be raised) takes its
    // entries out of the trashcan list through this copy, when other entries came after
    // them; beside the list, so that it takes the list's place in one step.
    {.id = FileId::trashcan_work_file,
     .what = "the copy of the trashcan list a validation is taken out of",
     .name = "$TMPFON$.$$$",
     .place = Place::beside_configured,
     .uses = {meets(Moment::validation, Opening::work_file, kGoesOn, kIoError, kIoError)},
     .field = records::ConfigRecord::kTrashcanFile},
    // The logs: a missing one is made with its header; one that is there but cannot be
    // opened to append to fails at the first line written to it.
    {.id = FileId::activity_log,
     .what = "the activity log",
     .place = Place::configured,
     .uses = {meets(Moment::logging, Opening::text_append, kGoesOn, kIoError, kIoError)},
     .field = records::ConfigRecord::kLogFile,
     .written = Written::in_place},
    {.id = FileId::error_log,
     .what = "the error log",
     .name = "Quorix.Err",
     .place = Place::door_directory,
     .uses = {meets(Moment::logging, Opening::text_append, kGoesOn, kIoError, kIoError)},
     .written = Written::in_place},
    {.id = FileId::busy_file,
     .what = "the busy file",
     .name = "QRIXNODE.BSY",
     .place = Place::door_directory,
     // Made when missing; one another node holds refuses the caller.
     .uses = {meets(Moment::start_up, Opening::lock_file, kGoesOn, kIoError, kIoError)},
     .written = Written::in_place},
};

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kFiles); ++i)
            if (static_cast<std::size_t>(kFiles[i].id) != i) return false;
        return true;
    }(),
    "the rows stand in FileId order");

// The name as the door opens it there.
std::string_view spelled(const DoorFile& f) { return f.spelling.empty() ? f.name : f.spelling; }
std::string_view spelled_second(const DoorFile& f) {
    return f.second_spelling.empty() ? spelled(f) : f.second_spelling;
}

// The name the field gives, or the row's own as `name` spells it.
std::string named(const DoorFile& f, std::string_view name) {
    return f.field ? run.config.string_at(*f.field) : std::string(name);
}

// The directory part of a configured path, with its backslash (or the drive's colon): ""
// for a bare name, which lies in the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t end = path.find_last_of("\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The name in the directory; a row with neither a name nor a field is the directory itself.
std::string in_directory(const DoorFile& f, const std::string& directory, const std::string& name) {
    if (!f.field && f.name.empty()) return directory;
    return directory + "\\" + name;
}

}  // namespace

std::optional<session::ExitReason> FileUse::reason() const {
    for (const End& end : {missing, unopenable, failed})
        if (end.kind == End::Kind::reason) return end.reason;
    return std::nullopt;
}

const FileUse& DoorFile::use(Moment moment) const {
    for (const FileUse& u : uses)
        if (u.moment == moment) return u;
    return uses[0];
}

std::span<const DoorFile> door_files() { return kFiles; }

const DoorFile& door_file(FileId id) { return kFiles[static_cast<std::size_t>(id)]; }

std::string file_path(const DoorFile& f) {
    switch (f.place) {
        case Place::door_directory: return in_directory(f, run.door_dir, named(f, spelled(f)));
        case Place::bbs_directory:
            return in_directory(f, run.config.bbs_path(), named(f, spelled(f)));
        case Place::data_directory: {
            const std::string first = run.node_status.first_data_dir();
            if (records::file_exists(first + records::upper_text(spelled(f))))
                return first + std::string(spelled(f));
            return run.node_status.second_data_dir() + std::string(spelled_second(f));
        }
        case Place::either_data_directory:
            for (const std::string& dir :
                 {run.node_status.first_data_dir(), run.node_status.second_data_dir()})
                if (records::file_exists(dir + std::string(f.name)))
                    return dir + std::string(f.name);
            return {};
        case Place::beside_configured:
            return directory_of(run.config.string_at(*f.field)) + std::string(spelled(f));
        case Place::configured:
        case Place::current_directory: return named(f, spelled(f));
    }
    return {};
}

std::string file_path(FileId id) { return file_path(door_file(id)); }

std::string file_name(const DoorFile& f) {
    return f.place == Place::beside_configured ? std::string(spelled(f)) : named(f, spelled(f));
}
std::string file_name(FileId id) { return file_name(door_file(id)); }

std::string looked_for_path(const DoorFile& f) {
    const std::string name = records::upper_text(file_name(f));
    switch (f.place) {
        case Place::door_directory: return in_directory(f, run.door_dir, name);
        case Place::bbs_directory: return in_directory(f, run.config.bbs_path(), name);
        case Place::data_directory:
        case Place::either_data_directory: return run.node_status.first_data_dir() + name;
        case Place::beside_configured:
            return directory_of(run.config.string_at(*f.field)) + name;
        case Place::configured:
        case Place::current_directory: return name;
    }
    return {};
}

std::uint8_t open_mode(const FileUse& use) {
    return use.opening == Opening::records ? run.file_open_mode : pc::dos::kOpenRead;
}

std::optional<std::string> file_reason_line(session::ExitReason reason) {
    for (const DoorFile& file : kFiles)
        for (const FileUse& u : file.uses)
            if (u.exit_line != nullptr && u.reason() == reason) return u.exit_line(file);
    return std::nullopt;
}

}  // namespace door
