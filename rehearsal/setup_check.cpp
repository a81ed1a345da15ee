#include "rehearsal/setup_check.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "callback/number_lists.h"
#include "door/activity_log.h"
#include "door/busy_file.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/machine/wiring_check.h"
#include "records/config_record.h"
#include "records/message_board_record.h"
#include "records/node_status_record.h"
#include "records/short_notice_record.h"
#include "records/text_utils.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"
#include "rehearsal/host_reading.h"
#include "rehearsal/report.h"
#include "session/run.h"
#include "validation/letters.h"
#include "validation/rules_download.h"
#include "validation/short_notice.h"

namespace rehearsal {

using records::ConfigRecord;
using records::number_text;
using session::run;

namespace {


// Numbers of several kinds that a pattern refusing every number would refuse.
constexpr std::array<const char*, 5> kProbeNumbers = {"000-000-0000", "999-999-9999",
                                                      "212-555-0187", "1-800-555-0199", "555-1234"};

class SetupCheck {
public:
    explicit SetupCheck(const ComWiring& wiring) : wiring_(wiring) {}

    int run_all() {
        drive_map();
        if (configuration()) {
            options();
            const bool status = host_status();
            if (status) {
                user_file();
                key_file();
                board_list();
                notice_file();
            }
            screens();
            templates();
            bad_number_list();
            pre_validation_list();
            translation_list();
            trashcan_list();
            if (run.config.rules_downloadable()) rules_download();
            door_directory();
            log_files();
            busy_file();
            unreachable_links(status);
        }
        com_ports();
        return finish();
    }

private:
    int finish() { return report_.failures() == 0 ? 0 : 1; }

    // With no drive set, C: is the host's root: said once, with how to change it.
    void drive_map() {
        if (pc::settings().drives.count('C') != 0) return;
        report_.note("QUORIX_DRIVE_C",
                     "not set, so C: is the host's root /: " + run.door_dir + " is " +
                         pc::dos::host_path_of(run.door_dir) +
                         " on the host; set QUORIX_DRIVE_C=DIR for the host directory DIR to be "
                         "drive C: (such as QUORIX_DRIVE_C=/srv/bbs/c)");
    }

    bool configuration() {
        const std::string name = run.door_dir + "\\QRIX100.DAT";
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
        if (*size != static_cast<long>(ConfigRecord::kSize))
            report_.warn("QRIX100.DAT", number_text(*size) + " bytes where the record is " +
                                            number_text(ConfigRecord::kSize));
        else if (opens)
            report_.ok("QRIX100.DAT", "390 bytes, read");
        return true;
    }

    void option_warn(std::string_view option, std::string_view text) {
        report_.warn("QRIX100.DAT " + std::string(option), text);
    }

    void options() {
        const ConfigRecord& c = run.config;
        if (c.dial_attempts() == 0)
            option_warn("[B] Dial Attempts", "0: one dial is still made, and no more");
        if (c.phone_vals() == 0)
            option_warn("[C] # of Phone Vals.", "0: every number is refused as validated");
        if (c.timeout_minutes() == 0)
            option_warn("[D] Timeout Minutes",
                        "0: a caller is timed out a second after any wait begins");
        const std::pair<const char*, std::size_t> booleans[] = {
            {"[E] Send BEEPS", ConfigRecord::kSendBeeps},
            {"[F] Allow FON Change", ConfigRecord::kAllowFonChange},
            {"[G] Rules are DL'able", ConfigRecord::kRulesDownloadable},
            {"[I] Allow LD Calls", ConfigRecord::kAllowLdCalls},
            {"[J] Add SysOp Comment", ConfigRecord::kAddSysopComment},
            {"[M] Add VOICE to Trash", ConfigRecord::kAddVoiceToTrash}};
        for (const auto& [label, offset] : booleans)
            if (c.u8_at(offset) > 1)
                option_warn(label, "byte " + number_text(c.u8_at(offset)) + " is taken as TRUE");
        const std::uint8_t protocol = c.transfer_program();
        if (protocol != 1 && protocol != 2)
            option_warn("[H] Protocol GSZ/DSZ", "set byte " + number_text(protocol) +
                                                    " is taken as " + c.transfer_program_name());
        const std::uint8_t hangup = c.hangup_type();
        if (hangup == 0 || (hangup & (hangup - 1)) != 0 || hangup > 0x10)
            option_warn("[K] Hangup on User",
                        "set byte " + number_text(hangup) + " holds " +
                            (hangup == 0 ? std::string("no member: callers are never dropped")
                                         : std::string("other than one member of 1 to 5")));
        if (c.log_level() != 1 && c.log_level() != 2)
            option_warn("[Z] Log Level", number_text(c.log_level()) +
                                             ": neither 1 nor 2 (above 1 counts as extensive)");
        if (c.pre_dial().empty())
            option_warn("[P] Pre-Dial String", "empty: the number is sent to the modem bare");
        const std::pair<const char*, records::StringField> screens[] = {
            {"[Q] Opening Screen", ConfigRecord::kOpeningScreen},
            {"[R] Not Local Screen", ConfigRecord::kNotLocalScreen},
            {"[S] Pre-Validate MSG", ConfigRecord::kApprovedScreen},
            {"[T] Post-Validate MSG", ConfigRecord::kValidatedScreen},
            {"[U] Already Val'd MSG", ConfigRecord::kAlreadyScreen},
            {"[V] Pre-DL-Rules MSG", ConfigRecord::kPreRulesScreen}};
        for (const auto& [label, field] : screens)
            if (c.string_at(field).find('.') != std::string::npos)
                option_warn(label, quoted(c.string_at(field)) +
                                       ": a base name without extension (.MSG and .CLR are added)");
    }

    bool host_status() {
        const std::string where = run.config.bbs_path() + "\\STATUS.DAT";
        const auto size = file_size(where);
        const bool opens = door_opens(report_, where, run.file_open_mode, 3);
        if (!size) return false;
        if (*size < static_cast<long>(records::NodeStatusRecord::kSize)) {
            report_.fail_io(pc::dos::kDiskReadError, where,
                            "shorter than its record of " +
                                number_text(records::NodeStatusRecord::kSize) + " bytes",
                            "every call ends with 3");
            return false;
        }
        if (load_node_status() != pc::dos::kOk) {
            // Unreadable: the door's open fails as well, and was told.
            if (opens) report_.fail(where, "cannot be read: every call ends with 3");
            return false;
        }
        if (opens)
            report_.ok(where, "the BBS is " + quoted(run.node_status.bbs_name()) + ", the sysop " +
                                  quoted(run.node_status.sysop_name()));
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

    void user_file() {
        const std::string name = door::user_file_name();
        const bool opens =
            door_opens(report_, name, run.file_open_mode, 4, in_neither_data_directory());
        if (const auto n = records_of(name, records::UserRecord::kSize); n && opens)
            report_.ok(name, number_text(static_cast<std::int32_t>(*n)) + " records");
    }

    void key_file() {
        const std::string name = door::validate_file_name();
        const bool opens =
            door_opens(report_, name, run.file_open_mode, 5, in_neither_data_directory());
        const auto n = records_of(name, records::ValidationKeyRecord::kSize);
        if (!n) return;
        const std::string keys = validation_key_letters();
        keys_ = keys;
        const std::string wanted(1, run.config.validation_key());
        if (keys.find(run.config.validation_key()) == std::string::npos)
            report_.fail(name, "keys " + quoted(keys) + " lack the configured key " +
                                   quoted(wanted) + ": every call ends with 14 ([A] in qrixcfg)");
        else if (opens)
            report_.ok(name, "keys " + quoted(keys) + "; the configured key " + quoted(wanted) +
                                 " is there");
    }

    // A fatal failure of a letter's: the door ends with its error at every letter.
    static std::string every_letter_ends(int error) {
        return "every letter ends the door with " + number_text(error);
    }

    void board_list() {
        const std::string name = validation::email_board_list();
        if (name.empty()) {
            report_.warn("MBOARDS.DAT", "missing in both data directories: no letter is written");
            return;
        }
        std::string cause;
        const int r = pc::dos::open_access(name, run.file_open_mode, &cause);
        if (r != pc::dos::kOk) report_.fail_io(r, name, cause, every_letter_ends(r));
        const auto n = records_of(name, records::MessageBoardRecord::kSize);
        for (long i = 0; n && i < *n; ++i) {
            records::MessageBoardRecord board;
            if (read_record(name, board.bytes.size(), i, board.bytes.data()) != pc::dos::kOk) break;
            if (!board.is_email_board()) continue;
            board_directory(name, board.board_directory(), r == pc::dos::kOk);
            return;
        }
        report_.warn(name, "no e-mail board (both markers 1): no letter is written");
    }

    // The e-mail board's directory, where each letter is made as a new N.MSG.
    void board_directory(const std::string& list, const std::string& dir, bool list_opens) {
        std::string cause;
        const std::string shown = dir.substr(0, dir.size() > 3 ? dir.size() - 1 : dir.size());
        if (const int r = pc::dos::create_access(shown, &cause); r != pc::dos::kOk)
            report_.fail_io(r, shown, cause,
                            "the e-mail board's new N.MSG cannot be made: " + every_letter_ends(r));
        else if (list_opens)
            report_.ok(list, "the e-mail board is in " + quoted(dir));
    }

    void notice_file() {
        // The door's doubled backslash, shown as one.
        const std::string name = pc::dos::full_path(validation::short_notice_file());
        std::string cause;
        const int r = pc::dos::open_access(name, run.file_open_mode, &cause);
        if (r == pc::dos::kFileNotFound || r == pc::dos::kPathNotFound)
            report_.fail_io(r, name, cause,
                            "every validation ends with 19 (the door never creates it; an empty "
                            "file will do)");
        else if (r != pc::dos::kOk)
            report_.fail_io(r, name, cause,
                            "every validation ends with 19, after the callback and with the "
                            "caller's access raised");
        else if (const auto n = records_of(name, records::ShortNoticeRecord::kSize))
            report_.ok(name, number_text(static_cast<std::int32_t>(*n)) + " notices");
    }

    void screens() {
        const std::pair<const char*, std::string> screens[] = {
            {"the opening screen", run.config.opening_screen()},
            {"the approved screen", run.config.approved_screen()},
            {"the validated screen", run.config.validated_screen()},
            {"the already-validated screen", run.config.already_screen()},
            {"the not-local screen", run.config.not_local_screen()},
            {"the pre-validated screen", "PREVALED"}};
        for (const auto& [what, base] : screens) {
            const std::string path = run.door_dir + "\\" + base;
            const bool msg = records::file_exists(path + ".MSG");
            const bool clr = records::file_exists(path + ".CLR");
            for (const char* extension : {".MSG", ".CLR"}) {
                note_line_ends(path + extension, base + extension);
                unreadable_screen(path + extension);
            }
            if (msg)
                report_.ok(base + ".MSG",
                           std::string(what) +
                               (clr ? ", with its .CLR" : ", no .CLR (ANSI callers get the .MSG)"));
            else if (clr)
                report_.warn(
                    base + ".MSG",
                    std::string(what) +
                        " is missing: callers without ANSI see nothing (the .CLR is there)");
            else
                report_.warn(base + ".MSG",
                             std::string(what) + " is missing, and its .CLR: nothing is shown");
        }
    }

    // A screen that is there but cannot be opened: the door shows nothing in its place.
    void unreadable_screen(const std::string& name) {
        if (!records::file_exists(name)) return;
        std::string cause;
        if (const int r = pc::dos::open_access(name, pc::dos::kOpenRead, &cause); r != pc::dos::kOk)
            report_.warn_io(r, name, cause, "nothing is shown in its place");
    }

    void templates() {
        for (const char* name : {"VALDUSER.TPL", "NOTLOCAL.TPL", "QRIXTRSH.TPL"}) {
            std::string cause;
            const int r = pc::dos::open_access(name, pc::dos::kOpenRead, &cause);
            if (!records::file_exists(name)) {
                report_.warn(name, "missing: that letter is not written");
            } else if (r != pc::dos::kOk) {
                report_.fail_io(r, name, cause, every_letter_ends(r) + " (that letter's)");
            } else {
                report_.ok(name, "the letter's template");
                note_line_ends(name, name);
            }
        }
    }

    // A text file of the sysop's saved with a Linux editor's line ends.
    void note_line_ends(const std::string& name, std::string_view where) {
        if (has_lf_line_ends(name))
            report_.note(where,
                         "LF line ends (as a Linux editor saves them): each is read as "
                         "a line end, as CR LF is");
    }

    // A list the screening reads, as the check found it.
    struct List {
        std::optional<std::vector<std::string>> lines;  // none when it cannot be opened
        int unopened = 0;  // the DOS error of opening a list that is there all the same
        std::string cause;
    };

    // A list read as the screening reads it (a read that fails is told as the door's end).
    List list(std::string_view name) {
        List out;
        int error = 0;
        out.lines = read_lines(name, &error);
        if (out.lines && error != 0)
            report_.fail_io(error, name, "",
                            "a read fails: the door ends with " + number_text(error));
        if (out.lines) {
            note_line_ends(std::string(name), records::path_file_name(name));
        } else if (records::file_exists(name)) {
            out.unopened = pc::dos::open_access(name, pc::dos::kOpenRead, &out.cause);
            if (out.unopened == pc::dos::kOk) out.unopened = pc::dos::kAccessDenied;
        }
        return out;
    }

    void bad_number_list() {
        const std::string name = "QRIX_BAD.FON";
        const std::string path = run.door_dir + "\\" + name;
        const List found = list(path);
        if (found.unopened != 0) {
            report_.fail_io(
                found.unopened, path, found.cause,
                "every call ends with " + number_text(found.unopened) + " at its screening");
            return;
        }
        if (!found.lines) {
            report_.warn(name,
                         "missing: no number is refused (the door logs a warning at every call)");
            return;
        }
        const std::vector<std::string>& lines = *found.lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::string where = at_line(name, i + 1);
            if (line.empty()) {
                report_.warn(where, "empty: refuses nothing");
                continue;
            }
            if (line.back() == ' ' || line.front() == ' ')
                report_.warn(where, quoted(line) +
                                        ": its blanks are part of the pattern, so it refuses "
                                        "only numbers holding them");
            bool every = true;
            for (const char* probe : kProbeNumbers)
                every = every && callback::bad_number_line_matches(line, probe);
            if (every) report_.warn(where, quoted(line) + " refuses every number");
        }
        report_.ok(name, number_text(static_cast<std::int32_t>(lines.size())) + " lines");
    }

    void pre_validation_list() {
        const std::string name = "PRE_VAL.LST";
        const std::string path = run.door_dir + "\\" + name;
        const List found = list(path);
        if (found.unopened != 0) {
            report_.warn_io(found.unopened, path, found.cause,
                            "the door takes it for no list: no caller is validated without a "
                            "callback");
            return;
        }
        if (!found.lines) {
            report_.ok(name, "not there: no caller is validated without a callback");
            return;
        }
        const std::vector<std::string>& lines = *found.lines;
        int usable = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string upper = records::upper_text(lines[i]);
            const std::string where = at_line(name, i + 1);
            if (!upper.empty() && upper[0] == '*') continue;  // used already
            const auto word = callback::key_word(upper);
            const auto key = word ? word->key(upper) : std::nullopt;
            if (!word) {
                report_.warn(where,
                             "no key word (KEY= at the start of a word): the line is never used");
            } else if (!key) {
                report_.warn(where, "KEY= without a key letter: the line is passed over");
            } else if (!keys_.empty() && keys_.find(*key) == std::string::npos) {
                report_.warn(where, std::string("KEY=") + *key +
                                        " names a key VALIDATE.DAT lacks: the line is passed over");
            } else {
                ++usable;
            }
        }
        report_.ok(name, number_text(usable) + " lines waiting for their caller");
    }

    void translation_list() {
        const std::string name = "QrixFon.lst";
        const std::string path = run.door_dir + "\\" + name;
        const List found = list(path);
        if (!found.lines) {
            door_opens(report_, path, pc::dos::kOpenRead, 6);
            return;
        }
        const std::vector<std::string>& lines = *found.lines;
        std::vector<std::string> prefixes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string where = at_line(name, i + 1);
            const auto rule = callback::translation_rule(lines[i]);
            if (!rule) {
                report_.warn(where,
                             lines[i].empty() ? "empty: skipped" : "no \"/\": the line is skipped");
                continue;
            }
            // A number is translated with "1-" in front of it.
            if (!rule->prefix.empty() && rule->prefix.rfind("1-", 0) != 0 &&
                std::string("1-").rfind(rule->prefix, 0) != 0)
                report_.warn(where,
                             "the prefix " + quoted(rule->prefix) +
                                 " never matches: every number is translated with 1- in front");
            for (const std::string& earlier : prefixes)
                if (rule->prefix.rfind(earlier, 0) == 0) {
                    report_.warn(where, "never reached: an earlier rule's prefix " +
                                            quoted(earlier) + " takes every number this one would");
                    break;
                }
            prefixes.push_back(rule->prefix);
        }
        if (prefixes.empty())
            report_.warn(name, "no rule: no number is a local call, none is called back");
        else
            report_.ok(name, number_text(static_cast<std::int32_t>(prefixes.size())) + " rules");
    }

    void trashcan_list() {
        const std::string name = run.config.trashcan_file();
        // The number goes in before the caller's access is raised.
        std::string cause;
        const int r = pc::dos::write_access(name, &cause);
        if (r != pc::dos::kOk)
            report_.fail_io(r, name, cause,
                            "every validation ends with " + number_text(r) +
                                ", before the caller's access is raised");
        const List found = list(name);
        if (found.unopened != 0) {
            report_.warn_io(found.unopened, name, found.cause,
                            "the door counts no validation in it: option [C] holds no number "
                            "back");
            return;
        }
        if (!found.lines) {
            if (r == pc::dos::kOk) report_.ok(name, "not there yet: made at the first validation");
            return;
        }
        int entries = 0;
        for (const std::string& line : *found.lines)
            if (!line.empty() && line[0] != ';') ++entries;
        report_.ok(name, number_text(entries) + " validated numbers");
    }

    void rules_download() {
        const std::string rules = run.config.rules_file();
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

    // The door's directory, where the busy file, the letters' work file $QRIX$.TPL and the
    // marked copy of PRE_VAL.LST, $TMPVAL$.$$$, are made.
    void door_directory() {
        std::string cause;
        if (const int r = pc::dos::create_access(run.door_dir, &cause); r != pc::dos::kOk)
            report_.fail_io(r, run.door_dir, cause,
                            "the logs, the busy file, $QRIX$.TPL and $TMPVAL$.$$$ are made "
                            "there: every call ends with " +
                                number_text(r));
        else
            report_.ok(run.door_dir, "the busy file and the work files can be made here");
    }

    void log_files() {
        const std::string activity = run.config.log_file();
        for (const std::string& name : {activity, door::error_log_name()}) {
            std::string cause;
            const int r = pc::dos::write_access(name, &cause);
            if (r == pc::dos::kOk) {
                report_.ok(name, "can be written");
            } else if (name == activity) {
                // A log that is there but cannot be opened to append to stays unopened, and
                // the first line written to it fails as a file that is not open.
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
    }

    void busy_file() {
        if (records::file_exists(door::busy_file_name()))
            report_.warn("QRIXNODE.BSY",
                         "there: a door runs now, or one that did not end left it (the next start "
                         "removes a busy file that no running door holds)");
    }

    // Links in the directories the door reads that lead off every mapped drive: the door
    // takes each as a path it cannot reach.
    void unreachable_links(bool status) {
        std::vector<std::string> dirs = {run.door_dir, run.config.bbs_path()};
        if (status)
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
                             "a link out of the drive map: the door cannot reach it (DOS error 3)");
        }
    }

    // The COM ports as the machine's settings wire them, looked at, never opened.
    void com_ports() {
        bool any = false;
        for (std::size_t i = 0; i < wiring_.size(); ++i) {
            if (wiring_[i].empty()) continue;
            any = true;
            const std::string where =
                "COM" + number_text(static_cast<std::int32_t>(i + 1)) + " (" + wiring_[i] + ")";
            for (const pc::WiringFinding& f : pc::check_com_wiring(wiring_[i])) {
                switch (f.level) {
                    case pc::WiringFinding::Level::ok: report_.ok(where, f.text); break;
                    case pc::WiringFinding::Level::note: report_.note(where, f.text); break;
                    case pc::WiringFinding::Level::fail:
                        report_.fail(where, f.text + ": " + wiring_end(f.failure, i + 1));
                        break;
                }
            }
        }
        if (!any)
            report_.warn("QUORIX_COM1 to QUORIX_COM4",
                         "none is set: no COM port has a UART, and every call ends with 12 at "
                         "its first wait");
    }

    static std::string wiring_end(pc::WiringFinding::Failure failure, std::size_t port) {
        if (failure == pc::WiringFinding::Failure::setting_refused)
            return "every start of the door ends with 255";
        return "COM" + number_text(static_cast<std::int32_t>(port)) +
               " gets no UART, and a call on it ends with 12 at its first wait";
    }

    const ComWiring& wiring_;
    Report report_;
    std::string keys_;  // the key letters of VALIDATE.DAT
};

}  // namespace

int check_setup(const ComWiring& wiring) {
    session::reset();
    take_start_up_values();
    return SetupCheck(wiring).run_all();
}

}  // namespace rehearsal
