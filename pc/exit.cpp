#include "pc/exit.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "pc/crt/crt.h"
#include "pc/machine.h"

namespace pc {

namespace {

std::vector<ExitStep> g_steps;
int g_exit_code = 0;
bool g_terminating = false;
int g_fatal_io = 0;

[[noreturn]] void finish() {
    const std::string report = g_fatal_io != 0 ? "Runtime error " + std::to_string(g_fatal_io) +
                                                     ": " + io_error_text(g_fatal_io) + "."
                                               : std::string();
    if (!report.empty() && booted()) {
        // The local console shows the report as the last line of the screen, which stays
        // readable when the machine powers down (on the terminal, or on standard error
        // headless); standard error gets it too when it goes somewhere else.
        crt::write(report);
        crt::writeln();
        if (settings().console == ConsoleKind::tty && !console_messages_held())
            console_message(report);
    }
    machine_shutdown();
    if (!report.empty() && !booted()) std::fprintf(stderr, "%s\n", report.c_str());
    write_result_file(g_exit_code);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(g_exit_code);
}

}  // namespace

void add_exit_step(ExitStep step) { g_steps.push_back(step); }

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
    terminate(io_error);
}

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

}  // namespace pc
