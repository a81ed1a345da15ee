#include "rehearsal/dry_run.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "callback/screening_decision.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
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


constexpr std::size_t kLists = 4;
std::size_t index(ScreeningList list) { return static_cast<std::size_t>(list); }

// The lists read as the door reads them, but a read that fails ends the list, not the run;
// its I/O result is kept for the report. The keys are VALIDATE.DAT's letters, read once.
class RehearsalReaders final : public callback::ScreeningReaders {
public:
    explicit RehearsalReaders(std::string keys) : keys_(std::move(keys)) {}

    std::unique_ptr<callback::ListReader> open(ScreeningList list) override {
        const std::string name = callback::list_file(list);
        auto reader = std::make_unique<List>(errors_[index(list)]);
        if (!reader->lines.open(name)) {
            // A list that is there but cannot be opened; one that is not there is no list.
            if (records::file_exists(name))
                open_errors_[index(list)] = pc::dos::open_access(name, pc::dos::kOpenRead);
            return nullptr;
        }
        return reader;
    }
    bool key_exists(char key) override { return keys_.find(key) != std::string::npos; }
    // The I/O result of the list's read that failed, 0 when none did.
    int read_error(ScreeningList list) const { return errors_[index(list)]; }
    // The DOS error of opening a list that is there, 0 when it opened or is not there.
    int open_error(ScreeningList list) const { return open_errors_[index(list)]; }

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
    std::array<int, kLists> open_errors_{};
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
        if (tell_steps(d, readers)) tell_outcome(d);
        return 0;
    }

private:
    // The files start-up opens before any screening, as the door would meet them: a file the
    // door cannot open is told (every call ends before the screening) and still read where
    // the rehearsal can, so the screening is shown all the same.
    bool load(std::int16_t user) {
        const bool config_opens = configuration_opens(r_);
        if (const int r = load_configuration(); r != pc::dos::kOk) {
            if (config_opens) r_.fail_io(r, run.door_dir + "\\QRIX100.DAT", "", "cannot be read");
            return false;
        }
        const std::string status = run.config.bbs_path() + "\\STATUS.DAT";
        const bool status_opens = door_opens(r_, status, run.file_open_mode, 3);
        if (const int r = load_node_status(); r != pc::dos::kOk) {
            if (status_opens) r_.fail_io(r, status, "", "every call ends with 3");
            return false;
        }
        records::UserRecord reference;
        const std::string users = door::user_file_name();
        const bool users_open =
            door_opens(r_, users, run.file_open_mode, 4, in_neither_data_directory());
        int r = read_record(users, records::UserRecord::kSize, 0, reference.bytes.data());
        if (r == pc::dos::kOk)
            r = read_record(users, records::UserRecord::kSize, user, run.user.bytes.data());
        if (r != pc::dos::kOk) {
            if (users_open)
                r_.fail_io(r, users, "no record " + number_text(user), "every call ends with 4");
            return false;
        }
        if (run.user.security_level() != reference.security_level())
            r_.warn(users,
                    "record " + number_text(user) +
                        " is validated already: the call would end with 13 before any screening");
        // The key letters of VALIDATE.DAT, for the pre-validation lines.
        const std::string keys = door::validate_file_name();
        const bool keys_open =
            door_opens(r_, keys, run.file_open_mode, 5, in_neither_data_directory());
        keys_ = validation_key_letters();
        if (keys_open && keys_.find(run.config.validation_key()) == std::string::npos)
            r_.warn(keys, "the configured key " +
                              quoted(std::string(1, run.config.validation_key())) +
                              " is missing: the call would end with 14 before any screening");
        return true;
    }

    // A list that is there but cannot be opened or read, told before the step that reads
    // it. The door ends there with the error of a read that fails, or of a bad-number list
    // that cannot be opened: then false, and the account ends with it. A list the door goes
    // on without is a warning with what the door does.
    bool tell_list_failure(const RehearsalReaders& readers, ScreeningList list) {
        const std::string name = callback::list_file(list);
        const int read_error = readers.read_error(list);
        const int open_error = readers.open_error(list);
        if (read_error != 0) {
            r_.fail_io(read_error, name, "", "a read fails");
        } else if (open_error != 0) {
            std::string cause;
            pc::dos::open_access(name, pc::dos::kOpenRead, &cause);
            if (list != ScreeningList::bad_numbers) {
                r_.warn_io(open_error, name, cause, "the door takes it for no list");
                return true;
            }
            r_.fail_io(open_error, name, cause, "it is there but cannot be opened");
        } else {
            return true;
        }
        const int error = read_error != 0 ? read_error : open_error;
        outcome(kFileError, "the door ends with " + number_text(error) + " (" +
                                pc::io_failure_line(error, pc::dos::path_shown(name)) + ")");
        return false;
    }

    // The steps the screening took, in order; false when a list's failure ends the door
    // among them (its outcome told).
    bool tell_steps(const ScreeningDecision& d, const RehearsalReaders& readers) {
        if (const auto& step = d.bad_numbers) {
            if (!tell_list_failure(readers, ScreeningList::bad_numbers)) return false;
            if (!step->list_found)
                r_.say("bad numbers: no QRIX_BAD.FON, nothing is refused");
            else if (step->refusing)
                r_.say("bad numbers: " + at_line("QRIX_BAD.FON", step->refusing->number) + " " +
                       quoted(step->refusing->text) + " refuses it");
            else
                r_.say("bad numbers: no line of QRIX_BAD.FON refuses it");
        }
        if (const auto& step = d.pre_validation) {
            if (!tell_list_failure(readers, ScreeningList::pre_validation)) return false;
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
            if (!tell_list_failure(readers, ScreeningList::translation)) return false;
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
        if (d.earlier_validations) {
            if (!tell_list_failure(readers, ScreeningList::trashcan)) return false;
            r_.say("validations: " + number_text(*d.earlier_validations) + " earlier in " +
                   run.config.trashcan_file() + ", " + number_text(run.config.phone_vals()) +
                   " allowed");
        }
        return true;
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
                door_opens(r_, callback::list_file(ScreeningList::translation), pc::dos::kOpenRead,
                           6);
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
    take_start_up_values();
    return DryRun().screen(number, user);
}

}  // namespace rehearsal
