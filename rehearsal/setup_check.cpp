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

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Numbers of several kinds that a pattern refusing every number would refuse.
constexpr std::array<const char*, 5> kProbeNumbers = {"000-000-0000", "999-999-9999",
                                                      "212-555-0187", "1-800-555-0199", "555-1234"};

class SetupCheck {
public:
    int run_all() {
        if (!configuration()) return finish();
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
        log_files();
        busy_file();
        unreachable_links(status);
        return finish();
    }

private:
    int finish() { return report_.failures() == 0 ? 0 : 1; }

    bool configuration() {
        const std::string name = run.door_dir + "\\QRIX100.DAT";
        const auto size = file_size(name);
        if (!size) {
            report_.fail("QRIX100.DAT", "missing in " + run.door_dir +
                                            ": every call ends with 2 (run qrixcfg here)");
            return false;
        }
        if (const int r = load_configuration(); r != pc::dos::kOk) {
            report_.fail_io(r, pc::dos::full_path(name), "the door goes on with no settings");
            return false;
        }
        if (*size != static_cast<long>(ConfigRecord::kSize))
            report_.warn("QRIX100.DAT", number_text(*size) + " bytes where the record is " +
                                            number_text(ConfigRecord::kSize));
        else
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
        if (!size || *size < static_cast<long>(records::NodeStatusRecord::kSize) ||
            load_node_status() != pc::dos::kOk) {
            report_.fail(where, !size ? "missing: every call ends with 3"
                                      : "shorter than its record: every call ends with 3");
            return false;
        }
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

    // A host file of whole records: found, and its size a whole number of them.
    std::optional<long> records_of(const std::string& name, std::size_t record_size,
                                   std::string_view missing) {
        const auto size = file_size(name);
        if (!size) {
            report_.fail(name, std::string(missing));
            return std::nullopt;
        }
        if (*size % static_cast<long>(record_size) != 0)
            report_.warn(name, number_text(*size) + " bytes: not a whole number of " +
                                   number_text(static_cast<std::int32_t>(record_size)) +
                                   "-byte records (the last one is cut)");
        return *size / static_cast<long>(record_size);
    }

    void user_file() {
        const std::string name = door::user_file_name();
        if (const auto n = records_of(name, records::UserRecord::kSize,
                                      "missing in both data directories: every call ends with 4"))
            report_.ok(name, number_text(static_cast<std::int32_t>(*n)) + " records");
    }

    void key_file() {
        const std::string name = door::validate_file_name();
        const auto n = records_of(name, records::ValidationKeyRecord::kSize,
                                  "missing in both data directories: every call ends with 5");
        if (!n) return;
        const std::string keys = validation_key_letters();
        keys_ = keys;
        const std::string wanted(1, run.config.validation_key());
        if (keys.find(run.config.validation_key()) != std::string::npos)
            report_.ok(name, "keys " + quoted(keys) + "; the configured key " + quoted(wanted) +
                                 " is there");
        else
            report_.fail(name, "keys " + quoted(keys) + " lack the configured key " +
                                   quoted(wanted) + ": every call ends with 14 ([A] in qrixcfg)");
    }

    void board_list() {
        const std::string name = validation::email_board_list();
        if (name.empty()) {
            report_.warn("MBOARDS.DAT", "missing in both data directories: no letter is written");
            return;
        }
        const auto n = records_of(name, records::MessageBoardRecord::kSize, "cannot be read");
        for (long i = 0; n && i < *n; ++i) {
            records::MessageBoardRecord board;
            if (read_record(name, board.bytes.size(), i, board.bytes.data()) != pc::dos::kOk) break;
            if (!board.is_email_board()) continue;
            const std::string dir = board.board_directory();
            if (!records::file_exists(dir.substr(0, dir.empty() ? 0 : dir.size() - 1)))
                report_.warn(name,
                             "the e-mail board's directory " + quoted(dir) + " does not exist");
            else
                report_.ok(name, "the e-mail board is in " + quoted(dir));
            return;
        }
        report_.warn(name, "no e-mail board (both markers 1): no letter is written");
    }

    void notice_file() {
        // The door's doubled backslash, shown as one.
        const std::string name = pc::dos::full_path(validation::short_notice_file());
        if (const auto n = records_of(name, records::ShortNoticeRecord::kSize,
                                      "missing: every validation ends with 19 (the door never "
                                      "creates it; an empty file will do)"))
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
            for (const char* extension : {".MSG", ".CLR"})
                note_line_ends(path + extension, base + extension);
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

    void templates() {
        for (const char* name : {"VALDUSER.TPL", "NOTLOCAL.TPL", "QRIXTRSH.TPL"}) {
            if (records::file_exists(name)) {
                report_.ok(name, "the letter's template");
                note_line_ends(name, name);
            } else {
                report_.warn(name, "missing: that letter is not written");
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

    std::optional<std::vector<std::string>> list(std::string_view name) {
        int error = 0;
        auto lines = read_lines(name, &error);
        if (lines && error != 0)
            report_.fail_io(error, pc::dos::full_path(name), "a read fails, the door ends with it");
        if (lines) note_line_ends(std::string(name), records::path_file_name(name));
        return lines;
    }

    void bad_number_list() {
        const std::string name = "QRIX_BAD.FON";
        const auto lines = list(run.door_dir + "\\" + name);
        if (!lines) {
            report_.warn(name,
                         "missing: no number is refused (the door logs a warning at every call)");
            return;
        }
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string& line = (*lines)[i];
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
        report_.ok(name, number_text(static_cast<std::int32_t>(lines->size())) + " lines");
    }

    void pre_validation_list() {
        const std::string name = "PRE_VAL.LST";
        const auto lines = list(run.door_dir + "\\" + name);
        if (!lines) {
            report_.ok(name, "not there: no caller is validated without a callback");
            return;
        }
        int usable = 0;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string upper = records::upper_text((*lines)[i]);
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
        const auto lines = list(run.door_dir + "\\" + name);
        if (!lines) {
            report_.fail(name, "missing: every call ends with 6");
            return;
        }
        std::vector<std::string> prefixes;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string where = at_line(name, i + 1);
            const auto rule = callback::translation_rule((*lines)[i]);
            if (!rule) {
                report_.warn(where, (*lines)[i].empty() ? "empty: skipped"
                                                        : "no \"/\": the line is skipped");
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
        int error = 0;
        const auto lines = read_lines(name, &error);
        if (!lines) {
            report_.ok(name, "not there yet: made at the first validation");
            return;
        }
        note_line_ends(name, name);
        int entries = 0;
        for (const std::string& line : *lines)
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

    void log_files() {
        for (const std::string& name : {run.config.log_file(), door::error_log_name()}) {
            if (const int r = pc::dos::write_access(name); r != pc::dos::kOk)
                report_.fail_io(r, pc::dos::full_path(name),
                                "cannot be written, the door ends at its first line");
            else
                report_.ok(name, "can be written");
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

    Report report_;
    std::string keys_;  // the key letters of VALIDATE.DAT
};

}  // namespace

int check_setup() {
    session::reset();
    take_door_directory();
    return SetupCheck().run_all();
}

}  // namespace rehearsal
