// quorix10: the callback verifier door. The host BBS starts it for one caller with five
// parameters: the baud rate, the minutes left, the user number, ANSI on (1) or off, and
// the COM port. A lone --help prints how to start it; --check and --dry-run NUMBER [USER]
// rehearse the door's set-up in its directory without a caller; every other count of
// parameters is the door's own usage end (exit code 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/door_main.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "quorix_version.h"
#include "rehearsal/dry_run.h"
#include "rehearsal/setup_check.h"
#include "serial/com_driver.h"
#include "session/run.h"

namespace {

constexpr const char* kUsage =
    "Usage: quorix10 BAUD TIMELEFT USERNUMBER ANSI COMPORT\n"
    "The callback verifier door for one new caller, started by the BBS from its batch file:\n"
    "  BAUD        the caller's rate, or the locked rate of the port\n"
    "  TIMELEFT    the caller's minutes left on line\n"
    "  USERNUMBER  the caller's record in USER.LST\n"
    "  ANSI        1 when the caller's terminal takes ANSI colour, anything else when not\n"
    "  COMPORT     the COM port 1 to 4 the caller is on\n"
    "Run it in the door's directory (the one with QRIX100.DAT). The exit code is the end's\n"
    "reason: 0 a normal end. The port's wiring comes from QUORIX_COM1..4 (tty:/dev/ttyS0 or\n"
    "rfc2217:HOST:PORT), the DOS drives from QUORIX_DRIVE_C..Z; see the README.\n"
    "\n"
    "Before going live, in the door's directory:\n"
    "  quorix10 --check                 every file the door reads, checked (exit 1 on a fail)\n"
    "  quorix10 --dry-run NUMBER [USER]  NUMBER screened for USER (default 1) step by step\n"
    "quorix10 --version prints the version.\n";

// The rehearsal's request, kept for the machine's program routine.
std::string g_number;
std::int16_t g_user = 1;

void run_check() { pc::terminate(rehearsal::check_setup()); }
void run_dry_run() { pc::terminate(rehearsal::dry_run(g_number, g_user)); }

// A rehearsal runs on the machine as the door does, but its report is plain lines on
// standard output: the sysop's screen stays off.
[[noreturn]] void rehearse(void (*routine)()) {
    pc::Settings settings = pc::settings_from_environment();
    settings.console = pc::ConsoleKind::headless;
    settings.screen_dump.clear();
    pc::boot(settings);
    pc::run_program(routine);
}

}  // namespace

int main(int argc, char** argv) {
    if (quorix_version_asked(argc, argv, "quorix10")) return 0;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) rehearse(run_check);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--dry-run") == 0) {
        g_number = argv[2];
        if (argc == 4) {
            char* end = nullptr;
            const long user = std::strtol(argv[3], &end, 10);
            g_user =
                (*end == '\0' && user >= 1 && user <= 32767) ? static_cast<std::int16_t>(user) : 0;
        }
        if (g_user < 1) {
            std::fprintf(stderr, "quorix10: --dry-run: the user is a record number from 1\n");
            return 1;
        }
        rehearse(run_dry_run);
    }
    pc::boot(pc::settings_from_environment());
    serial::com_startup();
    session::run.command_line.assign(argv + 1, argv + argc);
    pc::run_program(driver::door_main);
}
