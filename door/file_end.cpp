/*
 * Ends the door over one of its files: the path, error and cause go into run.file_end before the
 * run terminates, because the exit handler reads them back through file_end_line once the
 * termination is under way.
 */
#include "door/file_end.h"

#include <string>

#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "session/run.h"

namespace door {

using session::run;

void end_for_file(const End& end, std::string_view dos_path, int io_error, std::string_view cause) {
    if (end.kind != End::Kind::reason) pc::fatal_io(io_error);
    run.file_end = {pc::dos::path_shown(dos_path), io_error, std::string(cause)};
    session::terminate(end.reason);
}

void end_without_file(const End& end, std::string_view cause) {
    run.file_end = {"", 0, std::string(cause)};
    session::terminate(end.reason);
}

void end_unopened(const End& end, std::string_view dos_path, std::uint8_t open_mode, int io_error) {
    std::string cause;
    const int looked = pc::dos::open_access(dos_path, open_mode, &cause);
    if (io_error == pc::dos::kOk) io_error = looked;
    // The look may meet another error than the door did: if io_error is 5 and the look returns 2,
    // the 5 stands and the look's cause is dropped.
    if (looked != io_error) cause.clear();
    end_for_file(end, dos_path, io_error, cause);
}

std::string file_end_line() {
    const session::FileEnd& end = run.file_end;
    if (end.io_error == 0) return end.dos_path.empty() ? end.cause : std::string();
    return pc::io_failure_line(end.io_error, end.dos_path, end.cause);
}

}  // namespace door
