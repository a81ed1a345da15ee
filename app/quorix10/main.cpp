// quorix10: the callback verifier door. The host BBS starts it for one caller with five
// parameters: the baud rate, the minutes left, the user number, ANSI on (1) or off, and
// the COM port. A lone --help prints how to start it; every other count of parameters is
// the door's own usage end (exit code 1).
#include <cstdio>
#include <cstring>

#include "driver/door_main.h"
#include "pc/machine.h"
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
    "rfc2217:HOST:PORT), the DOS drives from QUORIX_DRIVE_C..Z; see the README.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    pc::boot(pc::settings_from_environment());
    serial::com_startup();
    session::run.command_line.assign(argv + 1, argv + argc);
    pc::run_program(driver::door_main);
}
