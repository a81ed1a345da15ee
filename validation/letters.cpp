#include "validation/letters.h"

#include <optional>
#include <set>

#include "console/screen_display.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/message_board_record.h"
#include "records/stored_message_header.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace validation {

using session::run;

namespace {

using pc::io_check;
using pc::dos::kOk;
using pc::dos::RecordFile;
using pc::dos::TextFile;

// The subject: this text and the number under test (Ctrl-T V).
constexpr std::string_view kSubject = "Quorix v1.0a1 Validation attempt on \x14v";
constexpr std::size_t kMaxBoardDirectory = 79;
// A letter's lines are at most 80 characters; the rest of a longer line is left out.
constexpr std::size_t kLetterLineWidth = 80;
// FidoNet attribute bits 0, 1 and 3: private, crash, sent.
constexpr std::uint16_t kLetterAttribute = 0x0B;
constexpr std::string_view kLineEnd = "\r\n";

// The largest message number with a DOS name of its own (eight digits before the dot).
constexpr std::uint32_t kMaxMessageNumber = 99'999'999;

// The number of a message file's name: the part before the first dot, when it is a
// decimal number of at most eight digits.
std::optional<std::uint32_t> message_number(std::string_view name) {
    const std::string_view digits = name.substr(0, name.find('.'));
    if (digits.empty()) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        if (n > kMaxMessageNumber) return std::nullopt;
    }
    return n;
}

// One look at the directory's N.MSG entries: the highest number that fits a 16-bit word,
// and every number an entry holds (any entry, a directory too, takes its number).
struct MessageNumbers {
    std::uint16_t highest = 0;
    std::set<std::uint32_t> taken;
};

MessageNumbers scan_message_numbers(std::string_view board_directory) {
    MessageNumbers numbers;
    pc::dos::SearchRec entry;
    pc::dos::find_first(std::string(board_directory) + "*.MSG", pc::dos::kAttrAny, entry);
    while (pc::dos::dos_error() == kOk) {
        if (const auto n = message_number(entry.name)) {
            numbers.taken.insert(*n);
            if (*n <= 0xFFFF && *n > numbers.highest)
                numbers.highest = static_cast<std::uint16_t>(*n);
        }
        pc::dos::find_next(entry);
    }
    return numbers;
}

std::string message_file_name(std::uint32_t number) {
    return records::number_text(static_cast<std::int32_t>(number)) + ".MSG";
}

// The header of message `number`. Its reply words hold the number itself, or 0 ("no
// link") when it does not fit their 16 bits.
records::StoredMessageHeader letter_header(std::string_view subject, std::uint32_t number) {
    const auto reply = static_cast<std::uint16_t>(number <= 0xFFFF ? number : 0);
    records::StoredMessageHeader h;
    h.set_from_name(run.node_status.sysop_name());
    h.set_to_name(run.user.real_name());
    h.set_subject(subject);
    h.set_date_time(records::date_text("S") + " " + records::time_text());
    h.set_times_read(0);
    h.set_cost(0);
    h.set_orig_zone(kLetterAddress.zone);
    h.set_dest_zone(kLetterAddress.zone);
    h.set_orig_net(kLetterAddress.net);
    h.set_dest_net(kLetterAddress.net);
    h.set_orig_node(kLetterAddress.node);
    h.set_dest_node(kLetterAddress.node);
    h.set_orig_point(0);
    h.set_dest_point(0);
    h.set_attribute(kLetterAttribute);
    h.set_reply_to(reply);
    h.set_next_reply(reply);
    return h;
}

// The I/O result of the first step of a series that failed; kOk while none has.
struct FirstError {
    int result = kOk;
    bool ok() const { return result == kOk; }
    void note(int r) {
        if (result == kOk) result = r;
    }
};

// Puts the prepared lines after the message file's header: each line (cut to 80
// characters) with CR LF, then two empty lines. The file is opened as bytes, not as a
// text file, so nothing in the header is taken for an end-of-file mark.
void append_letter_text(std::string_view message_path, TextFile& text, FirstError& error) {
    RecordFile message(1);
    message.assign(message_path);
    error.note(message.reset(run.file_open_mode));
    if (!error.ok()) return;
    error.note(message.seek(message.file_size()));
    for (bool at_end = false; error.ok();) {
        error.note(text.eof(at_end));
        if (!error.ok() || at_end) break;
        std::string line;
        // The door's own work file: its lines end at CR alone, so the LF each expanded line
        // ends with stays in the letter (LF CR LF).
        error.note(text.read_line(line, pc::dos::LineEnds::carriage_return));
        if (!error.ok()) break;
        line = session::cut(line, kLetterLineWidth) + std::string(kLineEnd);
        error.note(message.write_records(line.data(), line.size()));
    }
    if (error.ok()) {
        const std::string two_empty_lines = std::string(kLineEnd) + std::string(kLineEnd);
        error.note(message.write_records(two_empty_lines.data(), two_empty_lines.size()));
    }
    error.note(message.close());
}

// Whether this run made the letter's work file and has not erased it yet: the work file never
// stays after the run, whatever ends it. The letters' own value for the run.
session::PartState<bool> g_work_file_made;

void erase_work_file() {
    if (records::file_exists(kLetterWorkFile)) pc::dos::erase_file(kLetterWorkFile);
    *g_work_file_made = false;
}

// The exit step for an end between the work file's making and its erasing. The exit
// handler reports DOS's last error as the run left it, not this step's look.
void erase_work_file_at_end() {
    if (!*g_work_file_made) return;
    const int dos_error = pc::dos::dos_error();
    erase_work_file();
    pc::dos::set_dos_error(dos_error);
}

void note_work_file_made() {
    static bool step_added = false;  // the exit road's step is the process's, added once
    if (!step_added) {
        pc::add_exit_step(erase_work_file_at_end);
        step_added = true;
    }
    *g_work_file_made = true;
}

}  // namespace

bool prepare_letter_text(std::string_view template_name) {
    if (!records::file_exists(template_name)) return false;
    TextFile source;
    source.assign(template_name);
    io_check(source.reset());
    TextFile work;
    work.assign(kLetterWorkFile);
    note_work_file_made();
    io_check(work.rewrite_new());
    for (std::string line; records::next_line(source, line);) {
        // The expanded line ends with the LF the macros append; CR LF ends it in the file.
        io_check(
            work.write_line(console::substitute_codes(line, console::MacroValues::for_text_file)));
    }
    io_check(source.close());
    io_check(work.close());
    return true;
}

std::string email_board_list() { return door::file_path(door::FileId::message_boards); }

std::string find_email_board() {
    const std::string list = email_board_list();
    if (list.empty()) return {};
    RecordFile file(records::MessageBoardRecord::kSize);
    file.assign(list);
    io_check(file.reset(run.file_open_mode));
    std::string directory;
    while (!file.eof()) {
        records::MessageBoardRecord board;
        io_check(file.read(board.bytes.data()));
        if (board.is_email_board()) {
            directory = board.board_directory();
            break;
        }
    }
    file.close();
    return session::cut(directory, kMaxBoardDirectory);
}

std::uint16_t highest_message_number(std::string_view board_directory) {
    return scan_message_numbers(board_directory).highest;
}

std::uint32_t next_message_number(std::string_view board_directory) {
    const MessageNumbers numbers = scan_message_numbers(board_directory);
    std::uint32_t n = std::uint32_t{numbers.highest} + 1;
    while (numbers.taken.count(n) != 0 && n < kMaxMessageNumber) ++n;
    return n;
}

std::string next_message_name(std::string_view board_directory) {
    return message_file_name(next_message_number(board_directory));
}

std::string write_letter(std::string_view prepared_file) {
    const std::string subject = session::cut(console::substitute_codes(kSubject),
                                             records::StoredMessageHeader::kSubjectWidth);
    const std::string directory = find_email_board();
    if (!records::file_exists(prepared_file)) return std::string(kLetterNoText);
    if (directory.empty()) {
        erase_work_file();
        return std::string(kLetterNoBoard);
    }

    // The letter is a new file: a name that is taken (another program's new message since
    // the scan) moves it to the next number up, and no message is ever replaced.
    std::uint32_t number = next_message_number(directory);
    std::string message_path;
    RecordFile message(records::StoredMessageHeader::kSize);
    for (;;) {
        message_path = directory + message_file_name(number);
        message.assign(message_path);
        const int created = message.create_new();
        if (created != pc::dos::kFileExists || number == kMaxMessageNumber) {
            io_check(created);
            break;
        }
        ++number;
    }
    TextFile text;
    text.assign(prepared_file);
    if (const int r = text.reset(); r != kOk) {
        // The letter's file goes again: no empty letter is left for the mail reader.
        message.close();
        pc::dos::erase_file(message_path);
        pc::fatal_io(r);
    }

    const records::StoredMessageHeader header = letter_header(subject, number);

    // From here on a failure is reported, not fatal: the copying stops at the first one,
    // and the files are still closed and the work file erased. A letter that did not go in
    // whole is removed, so the board never holds a torn one.
    FirstError error;
    error.note(message.write(header.bytes.data()));
    error.note(message.close());
    if (error.ok()) append_letter_text(message_path, text, error);
    if (!error.ok() && records::file_exists(message_path)) pc::dos::erase_file(message_path);
    error.note(text.close());
    error.note(pc::dos::erase_file(prepared_file));
    *g_work_file_made = false;
    if (!error.ok()) return std::string(kLetterWriteError) + message_path;
    return std::string(kLetterSent);
}

}  // namespace validation
