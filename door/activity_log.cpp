#include "door/activity_log.h"

#include <vector>

#include "console/console_output.h"
#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace door {

using session::run;

namespace {

constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kBar = '\xC4';
constexpr char kSide = '\xB3';

constexpr std::string_view kActivityTitle =
    "          Quorix Log File - Created by: Quorix v1.00 BETA          ";
constexpr std::string_view kErrorTitle =
    "        Quorix \"Error\" Log  - Created by: Quorix v1.0b BETA        ";

constexpr std::string_view kLogMargin = "     ";

constexpr std::size_t kLogSlots = 5;

// The activity log's buffer: slots 1 to 5 and the number of the slot the next line goes
// into. The log's own value, fresh at the start of every run.
struct LogBuffer {
    std::string slots[kLogSlots + 1];  // [1] .. [5]
    std::uint8_t counter = 1;
};
session::PartState<LogBuffer> g_log_buffer;

}  // namespace

std::string header_box(std::string_view margin, std::string_view title) {
    const std::string bars(kHeaderBoxInside, kBar);
    const auto line = [margin](char left, std::string_view inside, char right) {
        return std::string(margin) + left + std::string(inside) + right + "\r\n";
    };
    return line(kTopLeft, bars, kTopRight) + line(kSide, title, kSide) + line(kSide, bars, kSide) +
           line(kSide, records::center_text(kMakersNotice, ' ', kHeaderBoxInside), kSide) +
           line(kBottomLeft, bars, kBottomRight);
}

std::string activity_log_header() { return header_box(kLogMargin, kActivityTitle) + "\r\n"; }
std::string error_log_header() { return header_box(kLogMargin, kErrorTitle) + "\r\n"; }

namespace {

// create_with_header's steps; the I/O result of the first that failed.
int open_with_header(pc::dos::TextFile& file, std::string_view header) {
    const int created = file.create_new();
    if (created == pc::dos::kFileExists) return file.append();
    if (created != pc::dos::kOk) return created;
    return file.write(header);
}

// A line for standard error about the error log: its name, then the text.
std::string on_error_log(const std::string& text) {
    return std::string(door_file(FileId::error_log).name) + text;
}

// The error log's steps for one line; the I/O result of the first that failed.
int error_log_steps(std::string_view text) {
    pc::dos::TextFile file;
    file.assign(error_log_name());
    if (file.append() != pc::dos::kOk) {
        if (const int r = open_with_header(file, error_log_header()); r != pc::dos::kOk) return r;
    }
    if (!run.error_log_used) {
        if (const int r = file.write_line(""); r != pc::dos::kOk) return r;
        if (const int r = file.write_line("Quorix Halted with these \"ERRORS\" on " +
                                          records::date_text("") + " at " + records::time_text());
            r != pc::dos::kOk)
            return r;
        run.error_log_used = true;
    }
    if (const int r = file.write_line(pc::text_file_line(text)); r != pc::dos::kOk) return r;
    file.close();
    return pc::dos::kOk;
}

}  // namespace

void create_with_header(pc::dos::TextFile& file, std::string_view header) {
    pc::io_check(open_with_header(file, header));
}

void write_text_line(pc::dos::TextFile& file, std::string_view text) {
    pc::io_check(file.write_line(pc::text_file_line(text)));
}

void log_line(std::string_view text) {
    LogBuffer& buffer = *g_log_buffer;
    buffer.slots[buffer.counter] = std::string(text.substr(0, kLogWidth));
    ++buffer.counter;
    flush_log();
}

void log_lines(std::string_view text) {
    const std::string lines = pc::wrap_columns(text, kLogWidth);
    for (std::size_t start = 0; start <= lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        log_line(std::string_view(lines).substr(start, end - start));
        start = end + 1;
    }
}

void flush_log() {
    LogBuffer& buffer = *g_log_buffer;
    if (buffer.counter < kLogSlots) return;
    const std::string name = file_path(FileId::activity_log);
    pc::dos::TextFile file;
    file.assign(name);
    // A missing log is started with its header box. A log that is there but cannot be
    // opened for appending stays unopened: the first line written to it fails ("file not
    // open", 103), a fatal failure.
    if (file.append() != pc::dos::kOk) {
        if (!records::file_exists(name)) {
            create_with_header(file, activity_log_header());
        } else {
            // Another node may have made it between the two looks: then it opens now.
            file.append();
        }
    }
    for (std::size_t i = 1; i <= kLogSlots; ++i)
        if (!buffer.slots[i].empty()) write_text_line(file, buffer.slots[i]);
    buffer = LogBuffer{};
    if (file.close() != pc::dos::kOk)
        console::local_writeln("\a\a Error Closing your Quorix Logfile");
}

void flush_log_now() {
    g_log_buffer->counter = kLogSlots;
    flush_log();
}

void clear_log_buffer() { *g_log_buffer = LogBuffer{}; }

std::string error_log_name() { return file_path(FileId::error_log); }

void append_error_log(std::string_view text) { pc::io_check(error_log_steps(text)); }

void write_error_log(std::string_view text) {
    append_error_log(text);
    // What the sysop must fix reaches standard error as well (or the terminal, once the
    // door leaves it).
    pc::log_line_message(on_error_log(": " + std::string(text)));
}

void write_error_log_if_possible(std::string_view text) {
    const int r = error_log_steps(text);
    pc::log_line_message(on_error_log(": " + std::string(text)));
    if (r != pc::dos::kOk)
        pc::log_line_message(on_error_log(" could not be written (DOS error " +
                                          records::number_text(r) + ": " + pc::io_error_text(r) +
                                          ")"));
}

void note_error_log(std::string_view text) {
    const int dos_error = pc::dos::dos_error();  // the run's own, as it was
    const std::string line = records::date_text("") + " at " + records::time_text() + ": " +
                             std::string(text);
    pc::dos::TextFile file;
    file.assign(error_log_name());
    int r = file.append();
    if (r != pc::dos::kOk) r = open_with_header(file, error_log_header());
    if (r == pc::dos::kOk) r = file.write_line(pc::text_file_line(line));
    if (r == pc::dos::kOk) r = file.close();
    pc::console_message(on_error_log(": " + std::string(text)));
    if (r != pc::dos::kOk)
        pc::console_message(on_error_log(" could not be written (DOS error " +
                                         records::number_text(r) + ": " + pc::io_error_text(r) +
                                         ")"));
    pc::dos::set_dos_error(dos_error);
}

bool is_log_file(std::string_view dos_path) {
    if (dos_path.empty()) return false;
    const std::string path = records::upper_text(pc::dos::full_path(dos_path));
    for (const std::string& log : {file_path(FileId::activity_log), error_log_name()})
        if (records::upper_text(pc::dos::full_path(log)) == path) return true;
    return false;
}

}  // namespace door
