#include "callback/screening.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "callback/dialer.h"
#include "callback/screening_decision.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/screen_display.h"
#include "door/activity_log.h"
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

// The door's readers: a missing bad-number list is logged, one that is there but cannot be
// opened ends the door; a pre-validation list, a trashcan list or a translation list that
// cannot be opened is none (the screening decides what that means). A key is looked up in
// VALIDATE.DAT, which becomes the run's validation key when found.
class DoorReaders final : public ScreeningReaders {
public:
    std::unique_ptr<ListReader> open(ScreeningList list) override {
        const std::string name = list_file(list);
        auto reader = std::make_unique<DoorList>();
        if (list == ScreeningList::bad_numbers) {
            if (!records::file_exists(name)) {
                log_line(run.door_dir + "\\QRIX_BAD.FON not found...");
                log_line("WARNING - Without this file illegal phone numbers may be dialed...");
                return nullptr;
            }
            pc::io_check(reader->open(name));
            return reader;
        }
        if (list == ScreeningList::pre_validation && !records::file_exists(name)) return nullptr;
        if (const int r = reader->open(name); r != pc::dos::kOk) {
            open_errors_[static_cast<std::size_t>(list)] = r;
            return nullptr;
        }
        return reader;
    }
    bool key_exists(char key) override { return validation_key_exists(key); }
    // The DOS error of the list's open that failed, 0 when none did.
    int open_error(ScreeningList list) const {
        return open_errors_[static_cast<std::size_t>(list)];
    }

private:
    std::array<int, 4> open_errors_{};
};

void show_screen(const std::string& name) { console::display_screen(run.door_dir + "\\" + name); }

[[noreturn]] void refuse_bad_number() {
    send_string(run.entered_number + " is NOT a legal number... Quorix Aborting...");
    session::terminate(ExitReason::bad_number);
}

// Where line `number` (from 1) of a text file begins, in bytes, the lines read as the
// screening reads them; none when the file has fewer lines.
std::optional<std::int64_t> line_start(const std::string& name, std::size_t number) {
    pc::dos::TextFile file;
    file.assign(name);
    pc::io_check(file.reset());
    std::string line;
    for (std::size_t n = 1; n < number; ++n)
        if (!records::next_line(file, line)) return std::nullopt;
    bool at_end = true;
    pc::io_check(file.eof(at_end));
    if (at_end) return std::nullopt;
    return file.position();
}

constexpr std::int64_t kToTheEnd = -1;

// Copies `count` bytes (or all up to the end) of the open file `from`, from its position, to
// the end of `to`.
void copy_bytes(pc::dos::RecordFile& from, pc::dos::RecordFile& to, std::int64_t count) {
    char chunk[4096];
    while (count != 0) {
        std::size_t want = sizeof chunk;
        if (count != kToTheEnd && count < std::int64_t{sizeof chunk})
            want = static_cast<std::size_t>(count);
        std::size_t got = 0;
        pc::io_check(from.read_records(chunk, want, got));
        if (got == 0) return;
        pc::io_check(to.write_records(chunk, got));
        if (count != kToTheEnd) count -= static_cast<std::int64_t>(got);
    }
}

// PRE_VAL.LST with "* " put in front of its used line and every other byte as it was (long
// lines, each line's own line end, what follows a Ctrl-Z). The marked copy is written to the
// work file $TMPVAL$.$$$ beside the list, which then takes the list's place in one step, so
// there is no moment at which a second node or the sysop finds no list.
void mark_pre_validation_line(std::size_t used_line) {
    const std::string list_name = list_file(ScreeningList::pre_validation);
    const auto at = line_start(list_name, used_line);
    if (!at) return;
    pc::dos::RecordFile list(1);
    list.assign(list_name);
    pc::io_check(list.reset(pc::dos::kOpenRead));
    const std::string work_file = records::path_directory(list_name) + "$TMPVAL$.$$$";
    // A work file left behind is removed, and the copy made as a new file.
    pc::dos::erase_file(work_file);
    pc::dos::RecordFile work(1);
    work.assign(work_file);
    pc::io_check(work.create_new());
    copy_bytes(list, work, *at);
    pc::io_check(work.write_records("* ", 2));
    copy_bytes(list, work, kToTheEnd);
    list.close();
    pc::io_check(work.close());
    pc::io_check(pc::dos::replace_file(work_file, list_name));
}

// A refused number's letter: the template expanded and written into the e-mail board.
void send_refusal_letter(std::string_view template_name) {
    if (!validation::prepare_letter_text(template_name)) return;
    log_line(validation::write_letter(validation::kLetterWorkFile));
}

}  // namespace

bool validation_key_exists(char key) {
    records::ValidationKeyRecord found;
    if (!door::find_validation_key(records::upper_case(key), found, false)) return false;
    run.validation_key = found;
    return true;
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

    switch (d.outcome) {
        case ScreeningOutcome::refused: refuse_bad_number();
        case ScreeningOutcome::pre_validated:
            mark_pre_validation_line(d.pre_validation->used->number);
            log_line("Pre-Validation Check on User Passed!");
            validation::validate_user();
            session::terminate(ExitReason::normal);
        case ScreeningOutcome::no_translation_list:
            console::local_writeln("Error oppening " + run.door_dir + "\\QRIXFON.LST");
            send_string("Error in Phone Translation - Please Inform the SysOp");
            door::end_unopened(ExitReason::translation_file, list_file(ScreeningList::translation),
                               pc::dos::kOpenRead, readers.open_error(ScreeningList::translation));
        default: break;
    }
    send_newline();  // the translation list has been read

    if (d.outcome == ScreeningOutcome::approved) {
        show_screen(run.config.approved_screen());
        send_string("Your Number Has Been Approved - Quorix v1.0a1 Will Dial " + run.dial_number);
        send_newline();
        if (console::ask_yes_no("Do you want to Continue ? (Y/N) ") == 'Y') {
            begin_callback();
            return;
        }
        send_newline();
        session::terminate(ExitReason::declined);
    }
    if (d.outcome == ScreeningOutcome::validated_too_often) {
        show_screen(run.config.already_screen());
        log_line(run.dial_number + " has already been validated!");
        send_refusal_letter("QRIXTRSH.TPL");
    } else {
        show_screen(run.config.not_local_screen());
        log_line(run.dial_number + " is not a local call!");
        send_refusal_letter("NOTLOCAL.TPL");
    }
}

}  // namespace callback
