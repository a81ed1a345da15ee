#include "door/busy_file.h"

#include "console/console_output.h"
#include "door/activity_log.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace door {

using session::run;

namespace {
constexpr std::string_view kBusyLine = "Quorix v1.0b7 Busy File...";
}

std::string busy_file_name() { return run.door_dir + "\\QRIXNODE.BSY"; }

bool busy_file_exists() { return records::file_exists(busy_file_name()); }

bool create_busy_file() {
    pc::dos::TextFile file;
    file.assign(busy_file_name());
    const int r = file.create_new();
    if (r == pc::dos::kFileExists) return false;
    pc::io_check(r);
    pc::io_check(file.write_line(kBusyLine));
    const bool closed = file.close() == pc::dos::kOk;
    if (run.config.log_level() > 1) {
        if (closed) {
            console::local_writeln("Quorix v1.0b7 Busy File Created...");
            log_line("Quorix v1.0b7 Busy File Created...");
        } else {
            log_line("<I/O> Error Creating the Quorix v1.0b7 Busy File...");
        }
    }
    return true;
}

void remove_busy_file() {
    pc::dos::TextFile file;
    file.assign(busy_file_name());
    bool ok = file.rewrite() == pc::dos::kOk;
    ok = file.close() == pc::dos::kOk && ok;
    ok = pc::dos::erase_file(busy_file_name()) == pc::dos::kOk && ok;
    if (run.config.log_level() > 1)
        log_line(ok ? "Quorix v1.0b7 Busy File Deleted..."
                    : "ERROR Removing the Quorix v1.0b7 Busy File...");
}

}  // namespace door
