#include "validation/short_notice.h"

#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/short_notice_record.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace validation {

using session::run;

std::string short_notice_file() {
    const std::string first = run.node_status.first_data_dir() + "\\SHORTMSG.DAT";
    if (records::file_exists(first)) return first;
    return run.node_status.second_data_dir() + "\\SHORTMSG.DAT";
}

bool add_short_notice(std::int16_t user_number, std::string_view text) {
    pc::dos::RecordFile file(records::ShortNoticeRecord::kSize);
    file.assign(short_notice_file());
    if (file.reset(run.file_open_mode) != pc::dos::kOk) return false;
    pc::io_check(file.seek(file.file_size()));
    records::ShortNoticeRecord notice;
    notice.set_notice_text(text);
    notice.set_notice_user(user_number);
    pc::io_check(file.write(notice.bytes.data()));
    return file.close() == pc::dos::kOk;
}

}  // namespace validation
