// quorix10: the callback verifier door. The host BBS starts it for one caller with five
// parameters: the baud rate, the minutes left, the user number, ANSI on (1) or off, and
// the COM port.
#include "door/door_driver.h"
#include "pc/machine.h"
#include "serial/com_driver.h"

int main(int argc, char** argv) {
    pc::boot(pc::settings_from_environment());
    serial::com_startup();
    door::command_line.assign(argv + 1, argv + argc);
    pc::run_program(door::door_main);
}
