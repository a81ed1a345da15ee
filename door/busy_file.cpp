#include "door/busy_file.h"

#include "console/console_output.h"
#include "door/activity_log.h"
#include "door/door_files.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/exit/exit.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "session/run.h"

namespace door {

using session::run;

namespace {

using pc::dos::kOk;

constexpr std::string_view kBusyLine = "Quorix v1.0b7 Busy File...\r\n";
// The byte the runs lock: one is enough, every run locks the same one.
constexpr std::int32_t kLockOffset = 0;
constexpr std::int32_t kLockLength = 1;
// How often a start looks again when the busy file went or came while it looked (another
// run ending or starting at that moment).
constexpr int kAttempts = 10;
// How long an empty busy file that no run holds is given to become another start's.
constexpr int kEmptyWaits = 3;
constexpr unsigned kEmptyWaitMs = 20;

// The busy file of this run, open (and locked) from the start to the end of the run.
struct BusyFile {
    pc::dos::RecordFile file{1};
    bool remove_at_end = false;
};
BusyFile g_busy;

// Ends the run with the DOS error: the error log names the busy file and the error.
[[noreturn]] void cannot_make(int error) {
    if (g_busy.file.is_open()) g_busy.file.close();
    pc::fatal_io(error);
}

void write_busy_line() {
    g_busy.remove_at_end = true;
    pc::io_check(g_busy.file.write_records(kBusyLine.data(), kBusyLine.size()));
    if (run.config.log_level() > 1) {
        console::local_writeln("Quorix v1.0b7 Busy File Created...");
        log_line("Quorix v1.0b7 Busy File Created...");
    }
}

}  // namespace

std::string busy_file_name() { return file_path(FileId::busy_file); }

bool take_busy_file() {
    const std::string name = busy_file_name();
    int last_error = kOk;
    int empty_waits = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        pc::dos::RecordFile& file = g_busy.file;
        file.assign(name);
        int r = file.create_new();
        const bool made = r == kOk;
        if (r == pc::dos::kFileExists) r = file.reset(pc::dos::kOpenReadWrite);
        if (r == pc::dos::kFileNotFound) {  // removed between the two looks
            last_error = r;
            continue;
        }
        if (r != kOk) cannot_make(r);
        last_error = kOk;
        const int locked = file.lock(kLockOffset, kLockLength);
        if (locked == pc::dos::kInvalidFunction) {
            // No record locks here: the file's presence is the signal, and a refused run
            // removes it at its end, as every end did without them.
            if (made) {
                write_busy_line();
                return true;
            }
            file.close();
            g_busy.remove_at_end = true;
            return false;
        }
        if (locked == pc::dos::kLockViolation) {  // a live run holds it
            file.close();
            return false;
        }
        if (locked != kOk) cannot_make(locked);
        // Locked, but perhaps a file that its run removed meanwhile: then look again.
        if (!file.still_named()) {
            file.close();
            continue;
        }
        if (!made) {
            // Nobody holds it. An empty one may be another start's, made a moment ago and
            // not locked yet: it gets that moment first. Otherwise a run that did not end
            // left it: it goes, and a new one is made.
            if (file.file_size() == 0 && empty_waits < kEmptyWaits) {
                ++empty_waits;
                file.close();
                pc::delay_ms(kEmptyWaitMs);
                continue;
            }
            if (const int erased = pc::dos::erase_file(name); erased != kOk) cannot_make(erased);
            file.close();
            // Every busy-file line is for the extensive log alone.
            if (run.config.log_level() > 1)
                log_line("Quorix v1.0b7 Busy File of a run that did not end was removed...");
            continue;
        }
        write_busy_line();
        return true;
    }
    if (last_error != kOk) cannot_make(last_error);
    return false;  // it kept coming and going: other runs are starting
}

void remove_busy_file() {
    if (!g_busy.remove_at_end) return;
    g_busy.remove_at_end = false;
    const std::string name = busy_file_name();
    // The name goes before the lock, so that no start can take a file that is going. A
    // name that leads to another file now (removed by hand, and another run's since) is
    // left to that run.
    int r = kOk;
    if (!g_busy.file.is_open() || g_busy.file.still_named()) r = pc::dos::erase_file(name);
    if (g_busy.file.is_open()) g_busy.file.close();
    const bool gone = r == kOk || r == pc::dos::kFileNotFound;
    if (run.config.log_level() > 1)
        log_line(gone ? "Quorix v1.0b7 Busy File Deleted..."
                      : "ERROR Removing the Quorix v1.0b7 Busy File...");
    if (!gone)
        write_error_log_if_possible("ERROR Removing the Quorix v1.0b7 Busy File " +
                                    pc::io_failure_line(r, name));
}

}  // namespace door
