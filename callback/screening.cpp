#include "callback/screening.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "callback/dialer.h"
#include "callback/screening_consequences.h"
#include "callback/screening_decision.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/screen_display.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "door/file_end.h"
#include "door/host_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"
#include "session/exit_reason.h"
#include "session/run.h"
#include "validation/letters.h"
#include "validation/user_validation.h"

namespace callback {

using console::send_newline;
using console::send_string;
using door::log_line;
using session::ExitReason;
using session::run;

namespace {

// A list as the door reads it: a failed read ends the door with its I/O number.
class DoorList final : public ListReader {
public:
    int open(std::string_view name) {
        file_.assign(name);
        return file_.reset();
    }
    bool next_line(std::string& line) override { return records::next_line(file_, line); }

private:
    pc::dos::TextFile file_;  // closed with the reader
};

// The door's readers, each list opened as the door's file table says: a list the door goes
// on without is none (the screening decides what that means), one whose failure ends the
// door with its I/O error does so here, and one whose failure ends it with a reason is none
// with its error kept for that end. A missing bad-number list is logged. A key is looked up
// in the validation keys, and the one last found is kept for the validation.
class DoorReaders final : public ScreeningReaders {
public:
    std::unique_ptr<ListReader> open(ScreeningList list) override {
        const door::DoorFile& file = door::door_file(list_file_id(list));
        const door::FileUse& use = file.use(door::Moment::screening);
        const std::string name = door::file_path(file);
        if (use.looked_for && !records::file_exists(name)) {
            if (list == ScreeningList::bad_numbers) warn_no_bad_numbers(file);
            return nullptr;
        }
        auto reader = std::make_unique<DoorList>();
        if (const int r = reader->open(name); r != pc::dos::kOk) {
            if (use.unopenable.kind == door::End::Kind::io_error) pc::fatal_io(r);
            open_errors_[static_cast<std::size_t>(list)] = r;
            return nullptr;
        }
        return reader;
    }
    bool key_exists(char key) override {
        const auto found = validation_key(key);
        if (found) found_key_ = *found;
        return found.has_value();
    }
    // The DOS error of the list's open that failed, 0 when none did.
    int open_error(ScreeningList list) const {
        return open_errors_[static_cast<std::size_t>(list)];
    }
    // The key record last found.
    const records::ValidationKeyRecord& found_key() const { return found_key_; }

private:
    static void warn_no_bad_numbers(const door::DoorFile& file) {
        log_line(run.door_dir + "\\" + std::string(file.name) + " not found...");
        log_line("WARNING - Without this file illegal phone numbers may be dialed...");
    }
    std::array<int, 4> open_errors_{};
    records::ValidationKeyRecord found_key_;
};

void show_screen(door::FileId screen) { console::display_screen(door::file_path(screen)); }

// A refused number's letter: the template expanded and written into the e-mail board.
void send_refusal_letter(door::FileId letter) {
    if (!validation::prepare_letter_text(door::file_path(letter))) return;
    log_line(validation::write_letter(validation::kLetterWorkFile));
}

// The decision's outcomes that end the screening before the translation list is done
// with: acted on as their consequence says, the door ending or the caller validated.
void act_before_translation(const ScreeningDecision& d, const DoorReaders& readers) {
    const Consequence& c = consequence(d.outcome);
    switch (d.outcome) {
        case ScreeningOutcome::refused: send_string(c.caller_text()); session::terminate(c.reason);
        case ScreeningOutcome::pre_validated:
            // The line is spent where the record is raised, by the validation.
            run.pre_validation_line = d.pre_validation->used->number;
            run.validation_key = readers.found_key();
            log_line(c.log_text());
            validation::validate_user();
            session::terminate(c.reason);
        case ScreeningOutcome::no_translation_list: {
            const door::DoorFile& list = door::door_file(list_file_id(ScreeningList::translation));
            console::local_writeln("Error oppening " + door::looked_for_path(list));
            send_string(c.caller_text());
            door::end_unopened(door::ends_with(c.reason), door::file_path(list), pc::dos::kOpenRead,
                               readers.open_error(ScreeningList::translation));
        }
        default: return;
    }
}

}  // namespace

std::optional<records::ValidationKeyRecord> validation_key(char key) {
    records::ValidationKeyRecord found;
    if (!door::find_validation_key(records::upper_case(key), found, false)) return std::nullopt;
    return found;
}

void verify_phone_number() {
    send_newline();
    run.entered_number = run.dial_number;
    send_string("Please Wait, Verifying Your Phone Number ");
    send_newline();

    DoorReaders readers;
    const ScreeningDecision d =
        decide_screening({.number = run.entered_number,
                          .name = run.user.real_name(),
                          .allow_ld_calls = run.config.allow_ld_calls(),
                          .ld_only = run.config.hangup_type_has(records::Hangup::ld_only),
                          .phone_vals = run.config.phone_vals()},
                         readers);
    run.pre_validated = d.outcome == ScreeningOutcome::pre_validated;
    run.local_call = d.local_call;
    run.dial_number = d.dial_number;
    if (d.long_distance && d.long_distance->hang_up_on_exit) run.hang_up_on_exit = true;

    act_before_translation(d, readers);
    send_newline();  // the translation list has been read

    const Consequence& c = consequence(d.outcome);
    if (c.screen) show_screen(*c.screen);
    if (c.calls_back) {
        send_string(c.caller_text());
        send_newline();
        if (console::ask_yes_no(continue_prompt()) == 'Y') {
            begin_callback();
            return;
        }
        send_newline();
        session::terminate(c.reason);
    }
    if (c.log_text != nullptr) log_line(c.log_text());
    if (c.letter) send_refusal_letter(*c.letter);
}

}  // namespace callback
