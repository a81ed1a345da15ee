#include "driver/door_main.h"

#include "callback/phone_entry.h"
#include "callback/screening.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "door/exit_handler.h"
#include "door/start_up.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "records/node_status_record.h"
#include "session/exit_reason.h"
#include "session/run.h"

namespace driver {

using session::run;

void prepare_run() {
    // The serial driver's exit step is in the chain already; the exit handler goes on top.
    door::install_exit_handler();
    pc::dos::set_dos_error(0);
    run.normal_text_attr = pc::crt::text_attr();
    pc::crt::clrscr();
    // A name for the goodbye even when the door stops before STATUS.DAT is read.
    run.node_status.set_string_at(records::NodeStatusRecord::kBbsName,
                                  "The wonderful world of KIV ! ! !");
    run.door_dir = session::cut(pc::dos::current_directory(), 79);
    // Until the configuration is read, log lines go to the error log's file.
    run.config.set_log_file(door::file_path(door::FileId::error_log));
    door::clear_log_buffer();
    pc::crt::window(1, 3, 80, 23);
}

void door_main() {
    prepare_run();
    door::start_up();
    callback::confirm_phone_number();
    callback::verify_phone_number();
    session::terminate(session::ExitReason::normal);
}

}  // namespace driver
