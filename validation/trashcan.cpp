#include "validation/trashcan.h"

#include <string>
#include <string_view>

#include "door/activity_log.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace validation {

using session::run;

namespace {

using pc::io_check;
using records::pad_right;

constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kBar = '\xC4';
constexpr char kSide = '\xB3';
constexpr std::size_t kBoxInside = 67;

constexpr std::string_view kTitle =
    " KIV Compatible Trashcan.Fon Listing - Created by Quorix v1.0 Beta ";
static_assert(kTitle.size() == kBoxInside);
// The notice centred in the logs' header boxes as well.

std::string box_line(char left, std::string_view inside, char right) {
    return ";    " + std::string(1, left) + std::string(inside) + std::string(1, right);
}

// The nine comment lines at the head of a new list.
void write_header(pc::dos::TextFile& file) {
    const std::string bars(kBoxInside, kBar);
    const std::string rule = ";" + std::string(75, '-') + std::string(4, ' ');
    const std::string lines[] = {
        box_line(kTopLeft, bars, kTopRight),
        box_line(kSide, kTitle, kSide),
        box_line(kSide, bars, kSide),
        box_line(kSide, records::center_text(door::kMakersNotice, ' ', kBoxInside), kSide),
        box_line(kBottomLeft, bars, kBottomRight),
        ";",
        rule,
        ";Phone Number" + std::string(8, ' ') + pad_right("Users Real Name", 31) + "User#" +
            "    Date    Time",
        rule,
    };
    for (const std::string& line : lines) io_check(file.write_line(line));
}

// One entry: the number, its kind, the caller's name and user number, the date and time.
// A field wider than its column pushes the rest of the line to the right.
std::string entry_line(std::string_view number, std::string_view kind) {
    return pad_right(number, 13) + pad_right(kind, 7) + " " + pad_right(run.user.real_name(), 31) +
           pad_right(records::number_text(run.user.number()), 5) + "  " + records::date_text("S") +
           " " + records::time_text();
}

}  // namespace

void add_trashcan_entries() {
    pc::dos::TextFile file;
    file.assign(run.config.trashcan_file());
    if (file.append() != pc::dos::kOk) {
        io_check(file.rewrite());
        write_header(file);
        file.close();
        io_check(file.append());
    }
    io_check(file.write_line(entry_line(run.entered_number, ";DATA")));
    const std::string voice = run.user.voice_phone();
    if (voice != run.entered_number && run.config.add_voice_to_trash())
        io_check(file.write_line(entry_line(voice, ";VOICE")));
    file.close();
}

}  // namespace validation
