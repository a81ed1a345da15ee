// quorix10: the callback verifier door. The host BBS starts it for one caller with five
// parameters: the baud rate, the minutes left, the user number, ANSI on (1) or off, and
// the COM port.
#include "driver/door_main.h"
#include "pc/machine.h"
#include "serial/com_driver.h"
#include "session/run.h"

int main(int argc, char** argv) {
    pc::boot(pc::settings_from_environment());
    serial::com_startup();
    session::run.command_line.assign(argv + 1, argv + argc);
    pc::run_program(driver::door_main);
}
