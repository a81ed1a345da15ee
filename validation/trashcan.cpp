#include "validation/trashcan.h"

#include <string>
#include <string_view>

#include "door/activity_log.h"
#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/messages/control_bytes.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "session/run.h"
#include "validation/list_rewrite.h"

namespace validation {

using session::run;

namespace {

using pc::dos::kOk;
using pc::dos::RecordFile;
using records::pad_right;

constexpr std::string_view kTitle =
    " KIV Compatible Trashcan.Fon Listing - Created by Quorix v1.0 Beta ";
static_assert(kTitle.size() == door::kHeaderBoxInside);

// The list's lock: the whole of it, and beyond its end, for every node alike.
constexpr std::int32_t kLockOffset = 0;
constexpr std::int32_t kLockLength = 0x7FFFFFFF;
// How a node waits for another node's lines to go in (or out) before its own: it looks again
// at these intervals, for at most this long.
constexpr int kLockRetryMs = 20;
constexpr int kLockWaitMs = 5000;
// How often the list is opened again when it was written anew by another node while this
// one waited for its lock.
constexpr int kReopenAttempts = 10;

constexpr char kCtrlZ = 0x1A;
// A Ctrl-Z in the list's last 128 bytes marks its end, as a text file's append takes it.
constexpr std::int32_t kTailLength = 128;

// The nine comment lines at the head of a new list: the header box, then the columns.
std::string header() {
    const std::string rule = ";" + std::string(75, '-') + std::string(4, ' ') + "\r\n";
    return door::header_box(";    ", kTitle) + ";\r\n" + rule + ";Phone Number" +
           std::string(8, ' ') + pad_right("Users Real Name", 31) + "User#" +
           "    Date    Time\r\n" + rule;
}

// One entry: the number, its kind, the caller's name and user number, the date and time,
// each control byte shown as '?', and its line end. A field wider than its column pushes the
// rest of the line to the right.
std::string entry_line(std::string_view number, std::string_view kind) {
    return pc::text_file_line(pad_right(number, 13) + pad_right(kind, 7) + " " +
                              pad_right(run.user.real_name(), 31) +
                              pad_right(records::number_text(run.user.number()), 5) + "  " +
                              records::date_text("S") + " " + records::time_text()) +
           "\r\n";
}

// Opens the list to write it (made new and empty when it is missing and may_create is
// set) and takes its lock. The lock is this open's, so it is taken again on the list's new
// file when another node wrote the list anew while this one waited. The I/O result; 33 when
// another node held the lock all along. Where the file system has no record locks, the
// list is opened unguarded.
int open_locked(RecordFile& file, const std::string& name, bool may_create) {
    int waited = 0;
    for (int attempt = 0; attempt < kReopenAttempts;) {
        file.assign(name);
        int r = file.reset(pc::dos::kOpenReadWrite);
        if (r == pc::dos::kFileNotFound && may_create) {
            r = file.create_new();
            if (r == pc::dos::kFileExists) {  // another node made it a moment ago
                ++attempt;
                continue;
            }
        }
        if (r != kOk) return r;
        r = file.lock(kLockOffset, kLockLength);
        if (r == pc::dos::kInvalidFunction) return kOk;
        if (r == pc::dos::kLockViolation && waited < kLockWaitMs) {
            file.close();
            pc::delay_ms(kLockRetryMs);
            waited += kLockRetryMs;
            continue;
        }
        if (r != kOk) {
            file.close();
            return r;
        }
        if (file.still_named()) return kOk;
        file.close();
        ++attempt;
    }
    return pc::dos::kLockViolation;
}

// `count` bytes of the open list from byte `at`; "" when it cannot read them all.
std::string bytes_at(RecordFile& file, std::int32_t at, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    if (file.seek(at) != kOk || file.read_records(bytes.data(), count, got) != kOk || got != count)
        return {};
    return bytes;
}

// Where the lines go at the end of the open list of `size` bytes: over a Ctrl-Z in its last
// 128 bytes (which marks its end for the text readers), else after its last byte.
std::int32_t end_of_text(RecordFile& file, std::int32_t size) {
    const std::int32_t from = size > kTailLength ? size - kTailLength : 0;
    const std::string tail = bytes_at(file, from, static_cast<std::size_t>(size - from));
    const std::size_t z = tail.find(kCtrlZ);
    return z == std::string::npos ? size : from + static_cast<std::int32_t>(z);
}

}  // namespace

TrashcanEntries add_trashcan_entries() {
    TrashcanEntries added;
    added.list = door::file_path(door::FileId::trashcan);
    RecordFile file(1);
    pc::io_check(open_locked(file, added.list, true));
    // A list with nothing in it is new (made now, or by a run that ended before its header).
    const std::int32_t size = file.file_size();
    const std::int32_t at = size == 0 ? 0 : end_of_text(file, size);
    added.written_over = bytes_at(file, at, static_cast<std::size_t>(size - at));
    std::string text = size == 0 ? header() : std::string();
    added.at = at + static_cast<std::int32_t>(text.size());
    added.lines = entry_line(run.entered_number, ";DATA");
    const std::string voice = run.user.voice_phone();
    if (voice != run.entered_number && run.config.add_voice_to_trash())
        added.lines += entry_line(voice, ";VOICE");
    text += added.lines;
    int r = file.seek(at);
    if (r == kOk && !added.written_over.empty()) r = file.truncate();
    // A write that fails takes back what it added: the list ends where it ended.
    if (r == kOk) r = file.write_records(text.data(), text.size());
    if (r != kOk && !added.written_over.empty() && file.seek(at) == kOk)
        file.write_records(added.written_over.data(), added.written_over.size());
    // Closing lets go of the lock as well.
    file.close();
    pc::io_check(r);
    return added;
}

int take_back_trashcan_entries(const TrashcanEntries& added) {
    RecordFile file(1);
    if (const int r = open_locked(file, added.list, false); r != kOk) return r;
    const std::int32_t size = file.file_size();
    const auto end = added.at + static_cast<std::int32_t>(added.lines.size());
    int r = kOk;
    if (size == end && bytes_at(file, added.at, added.lines.size()) == added.lines) {
        // Still the list's last bytes: it is cut back, and what they went over put back.
        r = file.seek(added.at);
        if (r == kOk) r = file.truncate();
        if (r == kOk && !added.written_over.empty())
            r = file.write_records(added.written_over.data(), added.written_over.size());
    } else {
        // Other lines came after them (or the list was written anew since): they are looked
        // for where they went in, else anywhere, and the list is written without them.
        std::int32_t at = -1;
        if (size >= end && bytes_at(file, added.at, added.lines.size()) == added.lines) {
            at = added.at;
        } else {
            const std::size_t found = bytes_at(file, 0, static_cast<std::size_t>(size))
                                          .find(added.lines);
            if (found != std::string::npos) at = static_cast<std::int32_t>(found);
        }
        if (at >= 0)
            r = rewrite_list(added.list, door::file_path(door::FileId::trashcan_work_file), at, {},
                             static_cast<std::int64_t>(added.lines.size()));
    }
    const int closed = file.close();
    return r != kOk ? r : closed;
}

}  // namespace validation
