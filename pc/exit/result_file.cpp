#include "pc/exit/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

// The result file's names, ready for a signal handler: no allocation at the end.
char g_result_path[4096];
char g_result_temp[4096 + 16];
// The name as standard error shows it (pc::terminal_line: up to four bytes for one).
char g_result_shown[4 * 4096];

// One of the program's messages on standard error, from pieces in a row, for a signal
// handler too: nothing is allocated. It starts with the program's name and is broken
// between words at 80 columns, as every message of the program is.
char g_said[sizeof g_result_shown + 512];
char g_said_wrapped[2 * sizeof g_said];

void say_on_stderr(std::initializer_list<const char*> pieces) {
    std::size_t n = 0;
    const auto add = [&n](const char* text) {
        for (; *text != '\0' && n < sizeof g_said; ++text) g_said[n++] = *text;
    };
    add(program_name().c_str());
    add(": ");
    for (const char* piece : pieces) add(piece);
    std::size_t put =
        wrap_columns_to(std::string_view(g_said, n), g_said_wrapped, sizeof g_said_wrapped - 1);
    g_said_wrapped[put++] = '\n';
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, g_said_wrapped, put);
}

}  // namespace

void write_result_file(int exit_code) {
    if (g_result_path[0] == '\0') return;
    // "SET QUORIX=" and the code in decimal, CR LF, built without the library.
    char line[32] = "SET QUORIX=";
    std::size_t n = 11;
    char digits[4];
    int d = 0;
    int code = exit_code & 0xFF;
    do {
        digits[d++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code > 0);
    while (d > 0) line[n++] = digits[--d];
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = '\0';
    const int fd = ::open(g_result_temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool whole = fd >= 0 && ::write(fd, line, n) == static_cast<ssize_t>(n);
    if (fd >= 0) ::close(fd);
    if (whole && ::rename(g_result_temp, g_result_path) == 0) return;
    if (fd >= 0) ::unlink(g_result_temp);
    line[n - 2] = '\0';
    say_on_stderr(
        {"the result file ", g_result_shown, " cannot be written: ", line, " is not passed on"});
}

namespace result_file {

void prepare(const std::string& path) {
    g_result_path[0] = g_result_temp[0] = g_result_shown[0] = '\0';
    if (path.empty() || path.size() >= sizeof g_result_path) return;
    std::snprintf(g_result_path, sizeof g_result_path, "%s", path.c_str());
    std::snprintf(g_result_temp, sizeof g_result_temp, "%s.new", path.c_str());
    std::snprintf(g_result_shown, sizeof g_result_shown, "%s", terminal_line(path).c_str());
    // An earlier run's line goes now: a run that cannot write its own (a kill, a file
    // that cannot be written) leaves none, never the last run's code.
    if (::unlink(g_result_path) != 0 && errno != ENOENT)
        say_on_stderr({"the result file ", g_result_shown, " cannot be removed (",
                       std::strerror(errno), "): it may hold an earlier run's exit code"});
}

}  // namespace result_file

}  // namespace pc
