#include "rehearsal/setup_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "records/config_record.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/text_utils.h"
#include "rehearsal/host_reading.h"
#include "rehearsal/list_lines.h"
#include "rehearsal/option_check.h"
#include "rehearsal/report.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/rules_download.h"

namespace rehearsal {

using door::DoorFile;
using door::End;
using door::FileId;
using door::FileUse;
using door::Moment;
using door::Opening;
using records::number_text;
using session::run;

namespace {

// What the check says of a list the door goes on without: when it is there but cannot be
// opened, and when it is not there (a note of what works as it is, or a warning).
struct ListWithout {
    FileId list;
    std::string_view unopened;
    std::string_view missing;
    bool missing_is_fine;
};
constexpr ListWithout kListsWithout[] = {
    {FileId::bad_numbers, "",
     "missing: no number is refused (the door logs a warning at every call)", false},
    {FileId::pre_validation,
     "the door takes it for no list: no caller is validated without a callback",
     "not there: no caller is validated without a callback", true},
    {FileId::trashcan, "the door counts no validation in it: option [C] holds no number back",
     "not there yet: made at the first validation", true},
};

const ListWithout* without(FileId list) {
    for (const ListWithout& w : kListsWithout)
        if (w.list == list) return &w;
    return nullptr;
}

// A list the screening reads, as the check found it.
struct List {
    std::optional<std::vector<std::string>> lines;  // none when it cannot be opened
    int unopened = 0;  // the DOS error of opening a list that is there all the same
    std::string cause;
};

class SetupCheck {
public:
    explicit SetupCheck(const ComWiring& wiring) : wiring_(wiring) {}

    int run_all() {
        drive_map();
        if (walk_door_files()) {
            unreachable_links();
            linked_files();
        }
        check_com_ports(report_, wiring_);
        return report_.failures() == 0 ? 0 : 1;
    }

private:
    // With no drive set, C: is the host's root: said once, with how to change it.
    void drive_map() {
        if (pc::settings().drives.count('C') != 0) return;
        report_.note("QUORIX_DRIVE_C",
                     "not set, so C: is the host's root /: " + run.door_dir + " is " +
                         pc::dos::host_path_of(run.door_dir) +
                         " on the host; set QUORIX_DRIVE_C=DIR for the host directory DIR to be "
                         "drive C: (such as QUORIX_DRIVE_C=/srv/bbs/c)");
    }

    // Every file of the door's table, in its order, as the door would meet it. The host files
    // in the data directories are where the status record says, so they wait for it; a file
    // the configuration leaves unused is passed over. False when the configuration cannot be
    // read: without it nothing else can be judged.
    bool walk_door_files() {
        for (const DoorFile& file : door::door_files()) {
            if (!file.used()) continue;
            const bool in_data_directory = file.place == door::Place::data_directory ||
                                           file.place == door::Place::either_data_directory;
            if (in_data_directory && !status_read_) continue;
            if (!check(file)) return false;
        }
        return true;
    }

    // One file, by how the door first opens it.
    bool check(const DoorFile& file) {
        const FileUse& use = file.first_use();
        switch (use.opening) {
            case Opening::records: return record_file(file);
            case Opening::screen: screen(file); break;
            case Opening::text_read:
                if (use.moment == Moment::letter)
                    letter_template(file);
                else
                    list(file);
                break;
            case Opening::program: rules_file(file); break;
            case Opening::directory: door_directory(file); break;
            case Opening::text_append: log_file(file); break;
            case Opening::lock_file: busy_file(file); break;
            case Opening::work_file: break;  // made in the door's directory, told with it
        }
        return true;
    }

    // ---- The binary files of records ----

    bool record_file(const DoorFile& file) {
        switch (file.id) {
            case FileId::configuration: return configuration(file);
            case FileId::node_status: status_read_ = host_status(file); break;
            case FileId::message_boards: board_list(file); break;
            case FileId::short_notices: notice_file(file); break;
            default: host_records(file); break;
        }
        return true;
    }

    // A host file of whole records: its size a whole number of them (none when the file is
    // not there).
    std::optional<long> records_of(const std::string& name, std::size_t record_size) {
        const auto size = file_size(name);
        if (!size) return std::nullopt;
        if (*size % static_cast<long>(record_size) != 0)
            report_.warn(name, number_text(*size) + " bytes: not a whole number of " +
                                   number_text(static_cast<std::int32_t>(record_size)) +
                                   "-byte records (the last one is cut)");
        return *size / static_cast<long>(record_size);
    }

    bool configuration(const DoorFile& file) {
        const std::string name = door::file_path(file);
        const auto size = file_size(name);
        // A file the door cannot open is still read, where it can be, for what it holds.
        const bool opens = configuration_opens(report_);
        if (!size) return false;
        if (const int r = load_configuration(); r != pc::dos::kOk) {
            std::string cause;
            if (pc::dos::open_access(name, pc::dos::kOpenRead, &cause) == pc::dos::kOk)
                report_.fail_io(r, name, "", "the door goes on with no settings");
            return false;
        }
        const std::string shown(file.name);
        if (*size != static_cast<long>(file.record_size))
            report_.warn(shown, number_text(*size) + " bytes where the record is " +
                                    number_text(static_cast<std::int32_t>(file.record_size)));
        else if (opens)
            report_.ok(shown,
                       number_text(static_cast<std::int32_t>(file.record_size)) + " bytes, read");
        check_options(report_, run.config);
        return true;
    }

    bool host_status(const DoorFile& file) {
        const FileUse& use = file.use(Moment::start_up);
        const std::string where = door::looked_for_path(file);
        const auto size = file_size(where);
        const bool opens = door_opens(report_, where, use);
        if (!size) return false;
        if (*size < static_cast<long>(file.record_size)) {
            report_.fail_io(pc::dos::kDiskReadError, where,
                            "shorter than its record of " +
                                number_text(static_cast<std::int32_t>(file.record_size)) + " bytes",
                            every_end(use.moment, use.failed, pc::dos::kDiskReadError));
            return false;
        }
        if (load_node_status() != pc::dos::kOk) {
            // Unreadable: the door's open fails as well, and was told.
            if (opens) report_.fail(where, "cannot be read: " + every_end(use.moment, use.failed));
            return false;
        }
        if (opens)
            report_.ok(where, "the BBS is " + quoted(run.node_status.bbs_name()) + ", the sysop " +
                                  quoted(run.node_status.sysop_name()));
        data_directories(where);
        return true;
    }

    void data_directories(const std::string& where) {
        for (const auto& [label, dir] :
             {std::pair<const char*, std::string>{"first data directory",
                                                  run.node_status.first_data_dir()},
              {"second data directory", run.node_status.second_data_dir()}}) {
            if (dir.empty()) continue;
            if (dir.back() != '\\')
                report_.warn(where, std::string(label) + " " + quoted(dir) +
                                        " does not end with a backslash");
            else if (!records::file_exists(dir.substr(0, dir.size() - 1)))
                report_.warn(where, std::string(label) + " " + quoted(dir) + " does not exist");
        }
    }

    // A host file the door opens at every call's start: the users, the validation keys.
    void host_records(const DoorFile& file) {
        const std::string name = door::file_path(file);
        const bool opens =
            door_opens(report_, name, file.use(Moment::start_up), in_neither_data_directory());
        const auto n = records_of(name, file.record_size);
        if (file.id == FileId::validation_keys) {
            if (n) key_letters(name, opens);
        } else if (n && opens) {
            report_.ok(name, number_text(static_cast<std::int32_t>(*n)) + " records");
        }
    }

    void key_letters(const std::string& name, bool opens) {
        keys_ = validation_key_letters();
        const std::string wanted(1, run.config.validation_key());
        if (keys_.find(run.config.validation_key()) == std::string::npos)
            report_.fail(name, "keys " + quoted(keys_) + " lack the configured key " +
                                   quoted(wanted) + ": every call ends with " +
                                   reason_code(session::ExitReason::key_not_found) +
                                   " ([A] in qrixcfg)");
        else if (opens)
            report_.ok(name, "keys " + quoted(keys_) + "; the configured key " + quoted(wanted) +
                                 " is there");
    }

    void board_list(const DoorFile& file) {
        const FileUse& use = file.use(Moment::letter);
        const std::string name = door::file_path(file);
        if (name.empty()) {
            report_.warn(file.name, "missing in both data directories: no letter is written");
            return;
        }
        std::string cause;
        const int r = pc::dos::open_access(name, door::open_mode(use), &cause);
        if (r != pc::dos::kOk)
            report_.fail_io(r, name, cause, every_end(use.moment, use.unopenable, r));
        const auto n = records_of(name, file.record_size);
        for (long i = 0; n && i < *n; ++i) {
            records::MessageBoardRecord board;
            if (read_record(name, board.bytes.size(), i, board.bytes.data()) != pc::dos::kOk) break;
            if (!board.is_email_board()) continue;
            board_directory(name, board.board_directory(), r == pc::dos::kOk, use);
            return;
        }
        report_.warn(name, "no e-mail board (both markers 1): no letter is written");
    }

    // The e-mail board's directory, where each letter is made as a new N.MSG.
    void board_directory(const std::string& list, const std::string& dir, bool list_opens,
                         const FileUse& letter) {
        std::string cause;
        const std::string shown = dir.substr(0, dir.size() > 3 ? dir.size() - 1 : dir.size());
        if (const int r = pc::dos::create_access(shown, &cause); r != pc::dos::kOk)
            report_.fail_io(r, shown, cause,
                            "the e-mail board's new N.MSG cannot be made: " +
                                every_end(letter.moment, letter.failed, r));
        else if (list_opens)
            report_.ok(list, "the e-mail board is in " + quoted(dir));
    }

    void notice_file(const DoorFile& file) {
        const FileUse& use = file.use(Moment::validation);
        // The door's doubled backslash, shown as one.
        const std::string name = pc::dos::full_path(door::file_path(file));
        std::string cause;
        const int r = pc::dos::open_access(name, door::open_mode(use), &cause);
        const bool missing = r == pc::dos::kFileNotFound || r == pc::dos::kPathNotFound;
        if (r != pc::dos::kOk)
            report_.fail_io(r, name, cause,
                            every_end(use.moment, missing ? use.missing : use.unopenable) +
                                (missing ? " (the door never creates it; an empty file will do)"
                                         : ", after the callback and with the caller's access "
                                           "raised"));
        else if (const auto n = records_of(name, file.record_size))
            report_.ok(name, number_text(static_cast<std::int32_t>(*n)) + " notices");
    }

    // ---- The sysop's text files ----

    void screen(const DoorFile& file) {
        const std::string base = door::file_name(file);
        const std::string path = door::file_path(file);
        const bool msg = records::file_exists(path + ".MSG");
        const bool clr = records::file_exists(path + ".CLR");
        for (const char* extension : {".MSG", ".CLR"}) {
            note_line_ends(path + extension, base + extension);
            unreadable_screen(path + extension);
        }
        const std::string what(file.what);
        if (msg)
            report_.ok(base + ".MSG",
                       what + (clr ? ", with its .CLR" : ", no .CLR (ANSI callers get the .MSG)"));
        else if (clr)
            report_.warn(
                base + ".MSG",
                what + " is missing: callers without ANSI see nothing (the .CLR is there)");
        else
            report_.warn(base + ".MSG", what + " is missing, and its .CLR: nothing is shown");
    }

    // A screen that is there but cannot be opened: the door shows nothing in its place.
    void unreadable_screen(const std::string& name) {
        if (!records::file_exists(name)) return;
        std::string cause;
        if (const int r = pc::dos::open_access(name, pc::dos::kOpenRead, &cause); r != pc::dos::kOk)
            report_.warn_io(r, name, cause, "nothing is shown in its place");
    }

    void letter_template(const DoorFile& file) {
        const FileUse& use = file.use(Moment::letter);
        const std::string name = door::file_path(file);
        std::string cause;
        const int r = pc::dos::open_access(name, door::open_mode(use), &cause);
        if (!records::file_exists(name)) {
            report_.warn(name, "missing: that letter is not written");
        } else if (r != pc::dos::kOk) {
            report_.fail_io(r, name, cause,
                            every_end(use.moment, use.unopenable, r) + " (that letter's)");
        } else {
            report_.ok(name, "the letter's template");
            note_line_ends(name, name);
        }
    }

    // A text file of the sysop's saved with a Linux editor's line ends.
    void note_line_ends(const std::string& name, std::string_view where) {
        if (has_lf_line_ends(name))
            report_.note(where,
                         "LF line ends (as a Linux editor saves them): each is read as "
                         "a line end, as CR LF is");
    }

    // A list read as the screening reads it (a read that fails is told as the door's end).
    List read_list(const std::string& name, const FileUse& use) {
        List out;
        int error = 0;
        out.lines = read_lines(name, &error);
        if (out.lines && error != 0)
            report_.fail_io(error, name, "",
                            "a read fails: the door ends with " + end_code(use.failed, error));
        if (out.lines) {
            note_line_ends(name, records::path_file_name(name));
        } else if (records::file_exists(name)) {
            out.unopened = pc::dos::open_access(name, door::open_mode(use), &out.cause);
            if (out.unopened == pc::dos::kOk) out.unopened = pc::dos::kAccessDenied;
        }
        return out;
    }

    // One of the screening's lists: read as the door reads it, judged by what the door does
    // without it, then line by line.
    void list(const DoorFile& file) {
        const FileUse& use = file.use(Moment::screening);
        const std::string name = door::file_name(file);
        const std::string path = door::file_path(file);
        // A list the door also writes, at each validation before the caller's access is
        // raised: that it can be written is told first.
        bool written = true;
        for (const FileUse& other : file.uses)
            if (other.opening == Opening::text_append) written = door_writes(path, other);
        const List found = read_list(path, use);
        if (!found.lines) {
            list_without(file, use, found, written);
            return;
        }
        const std::vector<std::string>& lines = *found.lines;
        switch (file.id) {
            case FileId::bad_numbers: check_bad_number_lines(report_, name, lines); break;
            case FileId::pre_validation:
                check_pre_validation_lines(report_, name, lines, keys_);
                break;
            case FileId::translation: check_translation_rules(report_, name, lines); break;
            default:
                report_.ok(name, number_text(trashcan_entries(lines)) + " validated numbers");
                break;
        }
    }

    // Whether the door's write of the file for the use would succeed; when not, the end the
    // use gives.
    bool door_writes(const std::string& path, const FileUse& use) {
        std::string cause;
        const int r = pc::dos::write_access(path, &cause);
        if (r == pc::dos::kOk) return true;
        report_.fail_io(
            r, path, cause,
            every_end(use.moment, use.unopenable, r) + ", before the caller's access is raised");
        return false;
    }

    // A list that cannot be opened, or is not there, as the door meets it: the end the table
    // gives, or what the door does without it.
    void list_without(const DoorFile& file, const FileUse& use, const List& found, bool written) {
        const std::string name = door::file_name(file);
        const std::string path = door::file_path(file);
        const ListWithout* w = without(file.id);
        if (use.unopenable.kind == End::Kind::reason || w == nullptr) {
            door_opens(report_, path, use);
        } else if (found.unopened != 0 && use.unopenable.ends_door()) {
            report_.fail_io(
                found.unopened, path, found.cause,
                every_end(use.moment, use.unopenable, found.unopened) + " at its screening");
        } else if (found.unopened != 0) {
            report_.warn_io(found.unopened, path, found.cause, w->unopened);
        } else if (!w->missing_is_fine) {
            report_.warn(name, w->missing);
        } else if (written) {
            report_.ok(name, w->missing);
        }
    }

    // ---- The rest of what the door needs ----

    void rules_file(const DoorFile& file) {
        const std::string rules = door::file_path(file);
        if (!records::file_exists(rules))
            report_.fail(rules, "the rules file is missing: the download fails every time");
        else
            report_.ok(rules, "the rules file");
        // The transfer program, looked for as the download looks for it.
        const std::string program = run.config.transfer_program_name();
        const std::string found = validation::find_transfer_program(program, run.config.bbs_path());
        if (found.empty())
            report_.fail(program, "the transfer program is not in " + run.config.bbs_path() +
                                      " nor on the PATH: every download fails");
        else
            report_.ok(found, "the transfer program");
    }

    // The door's directory, where the logs, the busy file and the work files are made.
    void door_directory(const DoorFile& file) {
        const FileUse& use = file.use(Moment::start_up);
        const std::string dir = door::file_path(file);
        std::string cause;
        if (const int r = pc::dos::create_access(dir, &cause); r != pc::dos::kOk)
            report_.fail_io(r, dir, cause,
                            "the logs, the busy file, " +
                                door::file_name(FileId::letter_work_file) + " and " +
                                door::file_name(FileId::pre_validation_work_file) +
                                " are made there: " + every_end(use.moment, use.unopenable, r));
        else
            report_.ok(dir, "the busy file and the work files can be made here");
    }

    void log_file(const DoorFile& file) {
        const std::string name = door::file_path(file);
        std::string cause;
        const int r = pc::dos::write_access(name, &cause);
        if (r == pc::dos::kOk) {
            report_.ok(name, "can be written");
        } else if (file.id == FileId::activity_log) {
            // A log that is there but cannot be opened to append to stays unopened, and the
            // first line written to it fails as a file that is not open.
            const int end = records::file_exists(name) && r == pc::dos::kAccessDenied
                                ? pc::dos::kFileNotOpen
                                : r;
            report_.fail_io(
                r, name, cause,
                "the door ends with " + number_text(end) + " at the first lines it logs");
        } else {
            report_.fail_io(r, name, cause,
                            "an end the door logs here ends with " + number_text(r) +
                                " instead, its line lost");
        }
    }

    void busy_file(const DoorFile& file) {
        if (records::file_exists(door::file_path(file)))
            report_.warn(file.name,
                         "there: a door runs now, or one that did not end left it (the next start "
                         "removes a busy file that no running door holds)");
        // Nodes that share the door's directory over the network are held apart by the busy
        // file's record lock only where the file system shares its locks between them.
        if (const std::string fs = pc::dos::network_file_system(run.door_dir); !fs.empty())
            report_.note(file.name,
                         run.door_dir + " is on " + fs +
                             ": the busy file's lock keeps a second node out only when the "
                             "lock is shared between the nodes (NFSv4, NFSv3 with lockd, SMB "
                             "byte-range locks; not a nolock mount)");
    }

    // The files the door writes that have other names on the host (hard links, as sysops
    // link a file shared between nodes' trees): what the door writes in place reaches those
    // names too, even one outside the drive map; a file written anew leaves them behind. The
    // door writes such a file as before, as a file server does.
    void linked_files() {
        for (const DoorFile& file : door::door_files()) {
            if (file.written == door::Written::never || !file.used()) continue;
            const bool in_data_directory = file.place == door::Place::data_directory ||
                                           file.place == door::Place::either_data_directory;
            if (in_data_directory && !status_read_) continue;
            const std::string dos_path = door::file_path(file);
            if (dos_path.empty()) continue;
            const std::string path = pc::dos::path_shown(dos_path);
            const int others = pc::dos::other_names(path);
            if (others == 0) continue;
            const std::string names = number_text(others) + " other name" +
                                      (others == 1 ? "" : "s") + " on the host (a hard link)";
            report_.note(path, file.written == door::Written::anew
                                   ? names + ": the door writes it anew through its work file, "
                                             "so the other names keep the bytes they had"
                                   : names + ": what the door writes reaches them too, also "
                                             "one outside the drive map");
        }
    }

    // Links in the directories the door reads that lead off every mapped drive: the door
    // takes each as a path it cannot reach.
    void unreachable_links() {
        std::vector<std::string> dirs = {run.door_dir, run.config.bbs_path()};
        if (status_read_)
            for (const std::string& dir :
                 {run.node_status.first_data_dir(), run.node_status.second_data_dir()})
                if (!dir.empty()) dirs.push_back(dir);
        std::vector<std::string> seen;
        for (const std::string& dir : dirs) {
            const std::string full = pc::dos::full_path(dir);
            if (std::find(seen.begin(), seen.end(), full) != seen.end()) continue;
            seen.push_back(full);
            for (const std::string& link : pc::dos::unreachable_links(full))
                report_.fail(link,
                             "a link out of the drive map: the door cannot reach it (DOS "
                             "error " +
                                 number_text(pc::dos::kPathNotFound) + ")");
        }
    }

    const ComWiring& wiring_;
    Report report_;
    bool status_read_ = false;  // the status record was read: the data directories are known
    std::string keys_;          // the key letters of the validation keys
};

}  // namespace

int check_setup(const ComWiring& wiring) {
    session::reset();
    take_start_up_values();
    return SetupCheck(wiring).run_all();
}

}  // namespace rehearsal
