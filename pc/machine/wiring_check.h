// A COM port's wiring setting checked as the machine would take it and as the host shows
// it, for a rehearsal that leaves the line alone: nothing is opened, connected to or locked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct WiringFinding {
    enum class Level { ok, note, fail };
    // What a setting that fails leaves the program with.
    enum class Failure {
        none,
        setting_refused,  // the machine refuses the setting: the program ends with 255
        no_uart,          // the line cannot be opened or reached: no UART at that port
    };
    Level level = Level::ok;
    Failure failure = Failure::none;
    std::string text;
};

// The findings for one QUORIX_COMn value:
// - tty:DEVICE: the device is there, is a character device, and the running user may read
//   and write it; its UUCP lock (a live holder is a note naming it: while a door runs, the
//   BBS that started it holds that lock; a stale one is removed by the door);
// - rfc2217:HOST:PORT: the host and the port as the text gives them, with a note that the
//   server is not contacted;
// - anything else: refused.
std::vector<WiringFinding> check_com_wiring(std::string_view value);

// Whether a QUORIX_COMn value names a network serial port (rfc2217:HOST:PORT).
bool network_wiring(std::string_view value);

// The live process that holds the UUCP lock of the tty a QUORIX_COMn value names, as a
// sentence ("locked by process 812 (bbs) (/var/lock/LCK..ttyS0)", with ", which started this
// program" for one of this program's ancestors); "" when the value names no tty, or no live
// process holds its lock. Looked at without taking or removing the lock.
std::string live_lock_holder(std::string_view value);

}  // namespace pc
