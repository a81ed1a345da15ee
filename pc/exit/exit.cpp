#include "pc/exit/exit.h"

#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "pc/devices/devices.h"
#include "pc/exit/result_file.h"
#include "pc/messages/control_bytes.h"

namespace pc {

namespace {

std::vector<ExitStep> g_steps;
int g_exit_code = 0;
bool g_terminating = false;
int g_fatal_io = 0;
std::string g_fatal_file;
std::vector<std::string> g_reports;  // one line for each fatal I/O failure, in order
ReportDisplay g_report_display = nullptr;
FailedFileLookup g_failed_file = nullptr;

[[noreturn]] void finish() {
    if (g_report_display != nullptr)
        for (const std::string& report : g_reports) g_report_display(report);
    machine_shutdown();
    if (g_report_display == nullptr)
        for (const std::string& report : g_reports)
            std::fprintf(stderr, "%s\n", terminal_line(report).c_str());
    write_result_file(g_exit_code);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(g_exit_code);
}

}  // namespace

void add_exit_step(ExitStep step) { g_steps.push_back(step); }

void set_fatal_report_display(ReportDisplay display) { g_report_display = display; }
void set_failed_file_lookup(FailedFileLookup lookup) { g_failed_file = lookup; }

void terminate(int code) {
    g_exit_code = code & 0xFF;
    g_terminating = true;
    // A step that ends the program again re-enters here: the steps below it still run,
    // and this loop never resumes because finish() leaves the process.
    while (!g_steps.empty()) {
        const ExitStep step = g_steps.back();
        g_steps.pop_back();
        step();
    }
    finish();
}

int exit_code() { return g_exit_code; }
bool terminating() { return g_terminating; }

void fatal_io(int io_error) {
    g_fatal_io = io_error;
    g_fatal_file = g_failed_file != nullptr ? g_failed_file(io_error) : std::string();
    // The same failure met again on the exit road (a log that cannot take the closing lines
    // either) is reported once.
    std::string report = io_failure_line(g_fatal_io, g_fatal_file);
    if (g_reports.empty() || g_reports.back() != report) g_reports.push_back(std::move(report));
    terminate(io_error);
}

int fatal_io_error() { return g_fatal_io; }
std::string fatal_io_file() { return g_fatal_file; }

std::string io_error_text(int io_error) {
    switch (io_error) {
        case 1: return "invalid function number";
        case 2: return "file not found";
        case 3: return "path not found";
        case 4: return "too many open files";
        case 5: return "file access denied";
        case 6: return "invalid file handle";
        case 8: return "not enough memory";
        case 12: return "invalid file access code";
        case 15: return "invalid drive number";
        case 16: return "cannot remove current directory";
        case 17: return "cannot rename across drives";
        case 18: return "no more files";
        case 25: return "seek error";
        case 80: return "file exists";
        case 100: return "disk read error";
        case 101: return "disk write error";
        case 102: return "file not assigned";
        case 103: return "file not open";
        case 104: return "file not open for input";
        case 105: return "file not open for output";
        case 106: return "invalid numeric format";
        case 203: return "heap overflow error";
        default: return "I/O error";
    }
}

std::string io_failure_line(int io_error, std::string_view dos_path, std::string_view cause) {
    std::string line(dos_path);
    if (!line.empty()) line += ": ";
    line += (io_error < 100 ? "DOS error " : "I/O error ") + std::to_string(io_error) + " (" +
            io_error_text(io_error) + ")";
    if (!cause.empty()) line += ": " + std::string(cause);
    return line;
}

}  // namespace pc
