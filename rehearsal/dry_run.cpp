#include "rehearsal/dry_run.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "callback/screening_decision.h"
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

using callback::ScreeningDecision;
using callback::ScreeningList;
using callback::ScreeningOutcome;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr std::size_t kLists = 4;
std::size_t index(ScreeningList list) { return static_cast<std::size_t>(list); }

// The lists read as the door reads them, but a read that fails ends the list, not the run;
// its I/O result is kept for the report. The keys are VALIDATE.DAT's letters, read once.
class RehearsalReaders final : public callback::ScreeningReaders {
public:
    explicit RehearsalReaders(std::string keys) : keys_(std::move(keys)) {}

    std::unique_ptr<callback::ListReader> open(ScreeningList list) override {
        auto reader = std::make_unique<List>(errors_[index(list)]);
        if (!reader->lines.open(callback::list_file(list))) return nullptr;
        return reader;
    }
    bool key_exists(char key) override { return keys_.find(key) != std::string::npos; }
    // The I/O result of the list's read that failed, 0 when none did.
    int read_error(ScreeningList list) const { return errors_[index(list)]; }

private:
    struct List final : callback::ListReader {
        explicit List(int& error) : error(error) {}
        ~List() override { error = lines.error(); }
        bool next_line(std::string& line) override { return lines.next_line(line); }
        TextLines lines;
        int& error;
    };
    std::string keys_;
    std::array<int, kLists> errors_{};
};

class DryRun {
public:
    int screen(std::string_view number, std::int16_t user) {
        if (!load(user)) return 1;
        run.dial_number = session::cut(number, 18);
        run.entered_number = run.dial_number;
        r_.say("screening " + quoted(run.entered_number) + " for " + run.user.real_name() + " #" +
               number_text(user));
        RehearsalReaders readers(keys_);
        const ScreeningDecision d = callback::decide_screening(
            {.number = run.entered_number,
             .name = run.user.real_name(),
             .allow_ld_calls = run.config.allow_ld_calls(),
             .ld_only = run.config.hangup_type_has(records::Hangup::ld_only),
             .phone_vals = run.config.phone_vals()},
            readers);
        tell_steps(d, readers);
        tell_outcome(d);
        return 0;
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

    // A list's read that failed, told before the step that read it.
    void tell_read_error(const RehearsalReaders& readers, ScreeningList list) {
        if (const int error = readers.read_error(list); error != 0)
            r_.warn(callback::list_name(list),
                    "a read fails: the door would end with " + number_text(error));
    }

    void tell_steps(const ScreeningDecision& d, const RehearsalReaders& readers) {
        if (const auto& step = d.bad_numbers) {
            tell_read_error(readers, ScreeningList::bad_numbers);
            if (!step->list_found)
                r_.say("bad numbers: no QRIX_BAD.FON, nothing is refused");
            else if (step->refusing)
                r_.say("bad numbers: " + at_line("QRIX_BAD.FON", step->refusing->number) + " " +
                       quoted(step->refusing->text) + " refuses it");
            else
                r_.say("bad numbers: no line of QRIX_BAD.FON refuses it");
        }
        if (const auto& step = d.pre_validation) {
            tell_read_error(readers, ScreeningList::pre_validation);
            if (!step->list_found)
                r_.say("pre-validation: no PRE_VAL.LST");
            else if (step->used)
                r_.say("pre-validation: " + at_line("PRE_VAL.LST", step->used->number) +
                       " would be used, key " + quoted(std::string(1, step->key)) +
                       ", and marked \"* \"");
            else
                r_.say("pre-validation: no usable line for this caller");
        }
        if (const auto& step = d.translation) {
            tell_read_error(readers, ScreeningList::translation);
            if (step->rule)
                r_.say("translation: " + at_line("QrixFon.lst", step->rule->number) + " " +
                       quoted(step->rule->text) + " turns " + quoted(step->number) + " into " +
                       quoted(d.dial_number));
            else
                r_.say("translation: no rule applies to " + quoted(d.dial_number));
        }
        if (const auto& step = d.long_distance)
            r_.say(std::string("long distance: it begins with 1-; long-distance calls are ") +
                   (step->calls_allowed ? "allowed" : "not allowed") +
                   (step->hang_up_on_exit ? "; LD Only drops the caller at the end" : ""));
        if (d.earlier_validations)
            r_.say("validations: " + number_text(*d.earlier_validations) + " earlier in " +
                   run.config.trashcan_file() + ", " + number_text(run.config.phone_vals()) +
                   " allowed");
    }

    void tell_outcome(const ScreeningDecision& d) {
        switch (d.outcome) {
            case ScreeningOutcome::refused:
                if (!d.bad_numbers) return outcome(kRefused, "an empty number, ExitReason 7");
                return outcome(kRefused, quoted(run.entered_number +
                                                " is NOT a legal number... Quorix Aborting...") +
                                             ", ExitReason 7");
            case ScreeningOutcome::pre_validated:
                return outcome(kPreValidated,
                               "validated without a callback, screen PREVALED, ExitReason 0");
            case ScreeningOutcome::no_translation_list:
                return outcome(
                    kNoTranslation,
                    "\"Error in Phone Translation - Please Inform the SysOp\", ExitReason 6");
            case ScreeningOutcome::approved:
                return outcome(kApproved, "screen " + run.config.approved_screen() +
                                              ", then \"Do you want to Continue ?\": Y dials " +
                                              quoted(run.config.pre_dial() + d.dial_number) +
                                              ", N ends with ExitReason 17");
            case ScreeningOutcome::validated_too_often:
                return outcome(kTooOften, "screen " + run.config.already_screen() +
                                              ", letter QRIXTRSH.TPL, ExitReason 0");
            case ScreeningOutcome::not_local:
                return outcome(kNotLocal, "screen " + run.config.not_local_screen() +
                                              ", letter NOTLOCAL.TPL, ExitReason 0");
        }
    }

    void outcome(std::string_view kind, const std::string& text) {
        r_.say("outcome: " + std::string(kind) + ": " + text);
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
