#include "rehearsal/dry_run.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "callback/screening_consequences.h"
#include "callback/screening_decision.h"
#include "door/door_files.h"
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
using door::FileId;

constexpr std::size_t kLists = 4;
std::size_t index(ScreeningList list) { return static_cast<std::size_t>(list); }

// How the screening reads a list, as the door's file table says.
const door::FileUse& screening_use(ScreeningList list) {
    return door::door_file(callback::list_file_id(list)).use(door::Moment::screening);
}

// The lists read as the door reads them, but a read that fails ends the list, not the run;
// its I/O result is kept for the report. The keys are the validation keys' letters, read once.
class RehearsalReaders final : public callback::ScreeningReaders {
public:
    explicit RehearsalReaders(std::string keys) : keys_(std::move(keys)) {}

    std::unique_ptr<callback::ListReader> open(ScreeningList list) override {
        const std::string name = callback::list_file(list);
        auto reader = std::make_unique<List>(errors_[index(list)]);
        if (!reader->lines.open(name)) {
            // A list that is there but cannot be opened; one that is not there is no list.
            if (records::file_exists(name))
                open_errors_[index(list)] =
                    pc::dos::open_access(name, door::open_mode(screening_use(list)));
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
    bool load(std::int16_t user) { return configuration() && status() && caller(user) && keys(); }

    bool configuration() {
        const bool config_opens = configuration_opens(r_);
        if (const int r = load_configuration(); r != pc::dos::kOk) {
            if (config_opens)
                r_.fail_io(r, door::file_path(FileId::configuration), "", "cannot be read");
            return false;
        }
        return true;
    }

    bool status() {
        const door::DoorFile& file = door::door_file(FileId::node_status);
        const door::FileUse& use = file.use(door::Moment::start_up);
        const std::string status = door::looked_for_path(file);
        const bool status_opens = door_opens(r_, status, use);
        if (const int r = load_node_status(); r != pc::dos::kOk) {
            if (status_opens) r_.fail_io(r, status, "", every_end(use.moment, use.failed, r));
            return false;
        }
        return true;
    }

    bool caller(std::int16_t user) {
        const door::DoorFile& file = door::door_file(FileId::user_file);
        const door::FileUse& use = file.use(door::Moment::start_up);
        records::UserRecord reference;
        const std::string users = door::file_path(file);
        const bool users_open = door_opens(r_, users, use, in_neither_data_directory());
        int r = read_record(users, file.record_size, 0, reference.bytes.data());
        if (r == pc::dos::kOk)
            r = read_record(users, file.record_size, user, run.user.bytes.data());
        if (r != pc::dos::kOk) {
            if (users_open)
                r_.fail_io(r, users, "no record " + number_text(user),
                           every_end(use.moment, use.failed, r));
            return false;
        }
        if (door::validated_already(run.user, reference.security_level()))
            r_.warn(users, "record " + number_text(user) +
                               " is validated already: the call would end with " +
                               reason_code(session::ExitReason::already_validated) +
                               " before any screening");
        return true;
    }

    // The key letters of the validation keys, for the pre-validation lines.
    bool keys() {
        const door::DoorFile& file = door::door_file(FileId::validation_keys);
        const std::string keys = door::file_path(file);
        const bool keys_open =
            door_opens(r_, keys, file.use(door::Moment::start_up), in_neither_data_directory());
        keys_ = validation_key_letters();
        if (keys_open && keys_.find(run.config.validation_key()) == std::string::npos)
            r_.warn(keys,
                    "the configured key " + quoted(std::string(1, run.config.validation_key())) +
                        " is missing: the call would end with " +
                        reason_code(session::ExitReason::key_not_found) + " before any screening");
        return true;
    }

    // A list that is there but cannot be opened or read, told before the step that reads
    // it. Where the door's file table says the door ends there (a read that fails, a list
    // whose open is fatal), false, and the account ends with it; a list the door goes on
    // without is a warning with what the door does.
    bool tell_list_failure(const RehearsalReaders& readers, ScreeningList list) {
        const door::FileUse& use = screening_use(list);
        const std::string name = callback::list_file(list);
        const int read_error = readers.read_error(list);
        const int open_error = readers.open_error(list);
        std::string end;
        if (read_error != 0) {
            r_.fail_io(read_error, name, "", "a read fails");
            end = end_code(use.failed, read_error);
        } else if (open_error != 0) {
            std::string cause;
            pc::dos::open_access(name, door::open_mode(use), &cause);
            if (!use.unopenable.ends_door()) {
                r_.warn_io(open_error, name, cause, "the door takes it for no list");
                return true;
            }
            r_.fail_io(open_error, name, cause, "it is there but cannot be opened");
            end = end_code(use.unopenable, open_error);
        } else {
            return true;
        }
        const int error = read_error != 0 ? read_error : open_error;
        outcome(kFileError, "the door ends with " + end + " (" +
                                pc::io_failure_line(error, pc::dos::path_shown(name)) + ")");
        return false;
    }

    // The steps the screening took, in order; false when a list's failure ends the door
    // among them (its outcome told).
    bool tell_steps(const ScreeningDecision& d, const RehearsalReaders& readers) {
        if (const auto& step = d.bad_numbers) {
            if (!tell_list_failure(readers, ScreeningList::bad_numbers)) return false;
            const std::string list = list_name(ScreeningList::bad_numbers);
            if (!step->list_found)
                r_.say("bad numbers: no " + list + ", nothing is refused");
            else if (step->refusing)
                r_.say("bad numbers: " + at_line(list, step->refusing->number) + " " +
                       quoted(step->refusing->text) + " refuses it");
            else
                r_.say("bad numbers: no line of " + list + " refuses it");
        }
        if (const auto& step = d.pre_validation) {
            if (!tell_list_failure(readers, ScreeningList::pre_validation)) return false;
            const std::string list = list_name(ScreeningList::pre_validation);
            if (!step->list_found)
                r_.say("pre-validation: no " + list);
            else if (step->used)
                r_.say("pre-validation: " + at_line(list, step->used->number) +
                       " would be used, key " + quoted(std::string(1, step->key)) +
                       ", and marked \"* \"");
            else
                r_.say("pre-validation: no usable line for this caller");
            for (const callback::PassedLine& passed : step->passed_over)
                r_.say("pre-validation: " + at_line(list, passed.line.number) + " " +
                       quoted(passed.line.text) + " holds the number but is passed over: " +
                       refusal_text(passed));
        }
        if (const auto& step = d.translation) {
            if (!tell_list_failure(readers, ScreeningList::translation)) return false;
            if (step->rule)
                r_.say("translation: " +
                       at_line(list_name(ScreeningList::translation), step->rule->number) + " " +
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
                   list_name(ScreeningList::trashcan) + ", " +
                   number_text(run.config.phone_vals()) + " allowed");
        }
        return true;
    }

    // The outcome and what the door does for it, as its consequence says.
    void tell_outcome(const ScreeningDecision& d) {
        const callback::Consequence& c = callback::consequence(d.outcome);
        if (d.outcome == ScreeningOutcome::no_translation_list) {
            const door::DoorFile& list =
                door::door_file(callback::list_file_id(ScreeningList::translation));
            door_opens(r_, door::file_path(list), list.use(door::Moment::screening));
        }
        // An empty number is refused before any list is read.
        const bool empty_number = d.outcome == ScreeningOutcome::refused && !d.bad_numbers;
        std::vector<std::string> parts;
        if (empty_number) parts.push_back("an empty number");
        if (c.validates) parts.push_back("validated without a callback");
        if (c.screen) parts.push_back("screen " + door::file_name(*c.screen));
        if (c.letter) parts.push_back("letter " + door::file_name(*c.letter));
        if (c.calls_back) {
            parts.push_back("then " + quoted(callback::kContinueQuestion) + ": Y dials " +
                            quoted(run.config.pre_dial() + d.dial_number) + ", N ends with " +
                            exit_reason(c.reason));
        } else {
            if (c.caller_text != nullptr && !empty_number) parts.push_back(quoted(c.caller_text()));
            parts.push_back(exit_reason(c.reason));
        }
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
        outcome(c.name, text);
    }

    // The rule that refused a pre-validation line holding the caller's number.
    static std::string refusal_text(const callback::PassedLine& passed) {
        using callback::LineRefusal;
        switch (passed.refusal) {
            case LineRefusal::used_before: return "it begins with \"*\", used already";
            case LineRefusal::number_not_apart:
                return "a digit or a dash runs on from the number (only 1- may stand before it)";
            case LineRefusal::no_key_word:
                return "no key word (KEY= with no letter or digit right before it)";
            case LineRefusal::no_key: return "KEY= ends the line, naming no key";
            case LineRefusal::name_not_apart:
                return "the name " + quoted(run.user.real_name()) +
                       " is not in it with no letter or digit right before and after it";
            case LineRefusal::key_not_found:
                return "its key " + quoted(std::string(1, passed.key)) + " is not in " +
                       std::string(door::door_file(FileId::validation_keys).name);
            case LineRefusal::none: break;
        }
        return {};
    }

    static std::string exit_reason(session::ExitReason reason) {
        return "ExitReason " + reason_code(reason);
    }

    // A list's name as the account gives it.
    static std::string list_name(ScreeningList list) {
        return door::file_name(callback::list_file_id(list));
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
