#include "door/activity_log.h"

#include <vector>

#include "console/console_output.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit.h"
#include "pc/machine.h"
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
constexpr std::size_t kBoxInside = 67;

constexpr std::string_view kActivityTitle =
    "          Quorix Log File - Created by: Quorix v1.00 BETA          ";
constexpr std::string_view kErrorTitle =
    "        Quorix \"Error\" Log  - Created by: Quorix v1.0b BETA        ";

std::string box_line(char left, std::string_view inside, char right) {
    return "     " + std::string(1, left) + std::string(inside) + std::string(1, right);
}

std::string header(std::string_view title) {
    const std::string bars(kBoxInside, kBar);
    const std::string lines[] = {
        box_line(kTopLeft, bars, kTopRight),
        box_line(kSide, title, kSide),
        box_line(kSide, bars, kSide),
        box_line(kSide, records::center_text(kMakersNotice, ' ', kBoxInside), kSide),
        box_line(kBottomLeft, bars, kBottomRight),
        "",
    };
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

std::string activity_log_header() { return header(kActivityTitle); }
std::string error_log_header() { return header(kErrorTitle); }

void log_line(std::string_view text) {
    run.log_buffer.slots[run.log_buffer.counter] = std::string(text.substr(0, kLogWidth));
    ++run.log_buffer.counter;
    flush_log();
}

void flush_log() {
    if (run.log_buffer.counter < session::kLogSlots) return;
    const std::string name = run.config.log_file();
    pc::dos::TextFile file;
    file.assign(name);
    // A missing log is started with its header box. A log that is there but cannot be
    // opened for appending stays unopened: the first line written to it fails ("file not
    // open", 103), a fatal failure.
    if (file.append() != pc::dos::kOk) {
        if (!records::file_exists(name)) {
            // Made with create-new: when another node has just made it, its lines are in it
            // already, and this node's go after them.
            const int created = file.create_new();
            if (created == pc::dos::kFileExists) {
                pc::io_check(file.append());
            } else {
                pc::io_check(created);
                pc::io_check(file.write(activity_log_header()));
            }
        } else {
            // Another node may have made it between the two looks: then it opens now.
            file.append();
        }
    }
    for (std::size_t i = 1; i <= session::kLogSlots; ++i)
        if (!run.log_buffer.slots[i].empty())
            pc::io_check(file.write_line(run.log_buffer.slots[i]));
    run.log_buffer = session::LogBuffer{};
    if (file.close() != pc::dos::kOk)
        console::local_writeln("\a\a Error Closing your Quorix Logfile");
}

void flush_log_now() {
    run.log_buffer.counter = session::kLogSlots;
    flush_log();
}

void write_error_log(std::string_view text) {
    pc::dos::TextFile file;
    file.assign(run.door_dir + "\\Quorix.Err");
    if (file.append() != pc::dos::kOk) {
        const int created = file.create_new();  // as the activity log is made
        if (created == pc::dos::kFileExists) {
            pc::io_check(file.append());
        } else {
            pc::io_check(created);
            pc::io_check(file.write(error_log_header()));
        }
    }
    if (!run.error_log_used) {
        pc::io_check(file.write_line(""));
        pc::io_check(file.write_line("Quorix Halted with these \"ERRORS\" on " +
                                     records::date_text("") + " at " + records::time_text()));
        run.error_log_used = true;
    }
    pc::io_check(file.write_line(text));
    file.close();
    // What the sysop must fix reaches standard error as well (or the terminal, once the
    // door leaves it).
    pc::console_message("Quorix.Err: " + std::string(text));
}

}  // namespace door
