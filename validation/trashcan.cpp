#include "validation/trashcan.h"

#include <string>
#include <string_view>

#include "door/activity_log.h"
#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace validation {

using session::run;

namespace {

using pc::io_check;
using records::pad_right;

constexpr std::string_view kTitle =
    " KIV Compatible Trashcan.Fon Listing - Created by Quorix v1.0 Beta ";
static_assert(kTitle.size() == door::kHeaderBoxInside);

// The nine comment lines at the head of a new list: the header box, then the columns.
std::string header() {
    const std::string rule = ";" + std::string(75, '-') + std::string(4, ' ') + "\r\n";
    return door::header_box(";    ", kTitle) + ";\r\n" + rule + ";Phone Number" +
           std::string(8, ' ') + pad_right("Users Real Name", 31) + "User#" +
           "    Date    Time\r\n" + rule;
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
    file.assign(door::file_path(door::FileId::trashcan));
    if (file.append() != pc::dos::kOk)
        door::create_with_header(file, header());
    else if (file.size() == 0)  // made by a run that ended before its header: new still
        io_check(file.write(header()));
    door::write_text_line(file, entry_line(run.entered_number, ";DATA"));
    const std::string voice = run.user.voice_phone();
    if (voice != run.entered_number && run.config.add_voice_to_trash())
        door::write_text_line(file, entry_line(voice, ";VOICE"));
    file.close();
}

}  // namespace validation
