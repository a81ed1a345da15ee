#include "door/call_record.h"

#include <string>

#include "door/activity_log.h"
#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/record/record.h"
#include "records/message_board_record.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace door {

using session::run;

void report_record_trouble() {
    pc::record::report_trouble_to([](const std::string& trouble) { note_error_log(trouble); });
}

namespace {

void keep_out_of_boards_in(const std::string& list) {
    if (list.empty() || !records::file_exists(list)) return;
    pc::dos::RecordFile file(records::MessageBoardRecord::kSize);
    file.assign(list);
    if (file.reset(run.file_open_mode) != pc::dos::kOk) return;
    while (!file.eof()) {
        records::MessageBoardRecord board;
        if (file.read(board.bytes.data()) != pc::dos::kOk) break;
        pc::record::keep_out_of(board.board_directory(),
                                board.is_email_board() ? "the e-mail board's" : "a message board's");
    }
    file.close();
}

}  // namespace

void keep_record_out_of_boards() {
    if (!pc::record::recording()) return;
    // The door's own run goes on as it would without the record: the DOS error these looks
    // leave is the one before them.
    const int dos_error = pc::dos::dos_error();
    keep_out_of_boards_in(file_path(FileId::message_boards));
    pc::dos::set_dos_error(dos_error);
}

}  // namespace door
