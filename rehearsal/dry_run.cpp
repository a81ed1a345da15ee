#include "rehearsal/dry_run.h"

#include <string>

#include "callback/number_lists.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "records/text_utils.h"
#include "records/user_record.h"
#include "records/validation_key_record.h"
#include "rehearsal/host_reading.h"
#include "rehearsal/report.h"
#include "session/run.h"

namespace rehearsal {

using records::number_text;
using session::run;

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

class DryRun {
public:
    int screen(std::string_view number, std::int16_t user) {
        if (!load(user)) return 1;
        run.dial_number = session::cut(number, 18);
        run.entered_number = run.dial_number;
        r_.say("screening " + quoted(run.entered_number) + " for " + run.user.real_name() + " #" +
               number_text(user));
        if (run.entered_number.empty()) return outcome(kRefused, "an empty number, ExitReason 7");
        if (bad_number()) return 0;
        if (pre_validation()) return 0;
        return translation();
    }

private:
    bool load(std::int16_t user) {
        if (load_configuration() != pc::dos::kOk) {
            r_.fail("QRIX100.DAT", "cannot be read: every call ends with 2");
            return false;
        }
        if (load_node_status() != pc::dos::kOk) {
            r_.fail(run.config.bbs_path() + "\\STATUS.DAT",
                    "cannot be read: every call ends with 3");
            return false;
        }
        records::UserRecord reference;
        const std::string users = door::user_file_name();
        if (user < 1 ||
            read_record(users, records::UserRecord::kSize, 0, reference.bytes.data()) !=
                pc::dos::kOk ||
            read_record(users, records::UserRecord::kSize, user, run.user.bytes.data()) !=
                pc::dos::kOk) {
            r_.fail(users, "no record " + number_text(user) + ": the call would end with 4");
            return false;
        }
        if (run.user.security_level() != reference.security_level())
            r_.warn(users,
                    "record " + number_text(user) +
                        " is validated already: the call would end with 13 before any screening");
        // The key letters of VALIDATE.DAT, for the pre-validation lines.
        const std::string keys = door::validate_file_name();
        keys_ = validation_key_letters();
        if (keys_.find(run.config.validation_key()) == std::string::npos)
            r_.warn(keys, "the configured key " +
                              quoted(std::string(1, run.config.validation_key())) +
                              " is missing: the call would end with 14 before any screening");
        return true;
    }

    std::optional<std::vector<std::string>> lines(const std::string& name) {
        int error = 0;
        auto l = read_lines(run.door_dir + "\\" + name, &error);
        if (l && error != 0)
            r_.warn(name, "a read fails: the door would end with " + number_text(error));
        return l;
    }

    bool bad_number() {
        const auto list = lines("QRIX_BAD.FON");
        if (!list) {
            r_.say("bad numbers: no QRIX_BAD.FON, nothing is refused");
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!callback::bad_number_line_matches((*list)[i], run.entered_number)) continue;
            r_.say("bad numbers: " + at_line("QRIX_BAD.FON", i + 1) + " " + quoted((*list)[i]) +
                   " refuses it");
            outcome(kRefused,
                    quoted(run.entered_number + " is NOT a legal number... Quorix Aborting...") +
                        ", ExitReason 7");
            return true;
        }
        r_.say("bad numbers: no line of QRIX_BAD.FON refuses it");
        return false;
    }

    bool pre_validation() {
        const auto list = lines("PRE_VAL.LST");
        if (!list) {
            r_.say("pre-validation: no PRE_VAL.LST");
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string& line = (*list)[i];
            const auto key =
                callback::pre_validation_key(line, run.user.real_name(), run.entered_number);
            if (!key || (!line.empty() && line[0] == '*') || keys_.find(*key) == std::string::npos)
                continue;
            r_.say("pre-validation: " + at_line("PRE_VAL.LST", i + 1) + " would be used, key " +
                   quoted(std::string(1, *key)) + ", and marked \"* \"");
            outcome(kPreValidated, "validated without a callback, screen PREVALED, ExitReason 0");
            return true;
        }
        r_.say("pre-validation: no usable line for this caller");
        return false;
    }

    int translation() {
        const auto list = lines("QrixFon.lst");
        if (!list)
            return outcome(
                kNoTranslation,
                "\"Error in Phone Translation - Please Inform the SysOp\", ExitReason 6");
        run.dial_number = session::cut("1-" + run.dial_number, 18);
        run.local_call = false;
        for (std::size_t i = 0; i < list->size() && !run.local_call; ++i) {
            const auto rule = callback::translation_rule((*list)[i]);
            if (!rule || !callback::rule_applies(*rule, run.dial_number)) continue;
            const std::string from = run.dial_number;
            run.dial_number = callback::apply_rule(*rule, run.dial_number);
            run.local_call = true;
            r_.say("translation: " + at_line("QrixFon.lst", i + 1) + " " + quoted((*list)[i]) +
                   " turns " + quoted(from) + " into " + quoted(run.dial_number));
        }
        if (!run.local_call) r_.say("translation: no rule applies to " + quoted(run.dial_number));
        const auto ld = callback::long_distance_rule(
            run.dial_number, run.local_call, run.config.allow_ld_calls(),
            run.config.hangup_type_has(records::Hangup::ld_only));
        if (callback::is_long_distance(run.dial_number))
            r_.say(std::string("long distance: it begins with 1-; long-distance calls are ") +
                   (run.config.allow_ld_calls() ? "allowed" : "not allowed") +
                   (ld.hang_up_on_exit ? "; LD Only drops the caller at the end" : ""));
        run.local_call = ld.local_call;

        int earlier = 0;
        int error = 0;
        if (const auto trash = read_lines(run.config.trashcan_file(), &error))
            for (const std::string& line : *trash)
                if (callback::trashcan_line_holds(line, run.entered_number)) ++earlier;
        r_.say("validations: " + number_text(earlier) + " earlier in " +
               run.config.trashcan_file() + ", " + number_text(run.config.phone_vals()) +
               " allowed");
        if (run.local_call && earlier < run.config.phone_vals())
            return outcome(kApproved, "screen " + run.config.approved_screen() +
                                          ", then \"Do you want to Continue ?\": Y dials " +
                                          quoted(run.config.pre_dial() + run.dial_number) +
                                          ", N ends with ExitReason 17");
        if (run.local_call)
            return outcome(kTooOften, "screen " + run.config.already_screen() +
                                          ", letter QRIXTRSH.TPL, ExitReason 0");
        return outcome(kNotLocal, "screen " + run.config.not_local_screen() +
                                      ", letter NOTLOCAL.TPL, ExitReason 0");
    }

    int outcome(std::string_view kind, const std::string& text) {
        r_.say("outcome: " + std::string(kind) + ": " + text);
        return 0;
    }

    Report r_;
    std::string keys_;
};

}  // namespace

int dry_run(std::string_view number, std::int16_t user) {
    session::reset();
    take_door_directory();
    return DryRun().screen(number, user);
}

}  // namespace rehearsal
