#include "validation/short_notice.h"

#include <optional>
#include <string>

#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/scheduler/scheduler.h"
#include "records/short_notice_record.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace validation {

using session::run;

std::string short_notice_file() { return door::file_path(door::FileId::short_notices); }

namespace {

// How a notice waits for another program's notice to go in before it: it looks again at
// these intervals, for at most this long, then takes the file as locked (not written).
constexpr int kLockRetryMs = 20;
constexpr int kLockWaitMs = 5000;

// Locks the record after the file's last one, the place this notice goes, and gives that
// record's number: the region is another writer's while it is locked, and taken again when
// the file grew meanwhile. Nothing when it stayed locked: the file counts as not
// openable. Without record locks (a file system without them) the record after the last
// one, unguarded.
std::optional<std::int32_t> lock_next_record(pc::dos::RecordFile& file) {
    const auto size = static_cast<std::int32_t>(records::ShortNoticeRecord::kSize);
    for (int waited = 0; waited <= kLockWaitMs;) {
        const std::int32_t next = file.file_size();
        const int r = file.lock(next * size, size);
        if (r == pc::dos::kInvalidFunction) return file.file_size();
        if (r == pc::dos::kLockViolation) {
            pc::delay_ms(kLockRetryMs);
            waited += kLockRetryMs;
            continue;
        }
        pc::io_check(r);
        if (file.file_size() == next) return next;
        file.unlock(next * size, size);  // another notice went in: the next record, then
    }
    return std::nullopt;
}

}  // namespace

bool add_short_notice(std::int16_t user_number, std::string_view text) {
    pc::dos::RecordFile file(door::door_file(door::FileId::short_notices).record_size);
    file.assign(short_notice_file());
    if (file.reset(run.file_open_mode) != pc::dos::kOk) return false;
    const auto record = lock_next_record(file);
    if (!record) {
        file.close();
        return false;
    }
    pc::io_check(file.seek(*record));
    records::ShortNoticeRecord notice;
    notice.set_notice_text(text);
    notice.set_notice_user(user_number);
    pc::io_check(file.write(notice.bytes.data()));
    // Closing lets go of the lock as well.
    return file.close() == pc::dos::kOk;
}

}  // namespace validation
