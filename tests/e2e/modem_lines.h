// The modem lines of a pseudo-terminal, for tests: a pty has none, so a test-only library
// (modem_lines_shim.cpp, loaded into the door with LD_PRELOAD) answers the door's
// modem-line ioctls on the pty from a small file that the far side maps too. The door's
// DTR and RTS land there, and the far side, which plays the modem, puts DCD, CTS, DSR and
// RI there.
#pragma once

#include <atomic>

namespace e2e {

// The environment the shim reads: the device whose modem lines it plays, and the file.
inline constexpr const char* kShimTtyVariable = "QUORIX_TEST_MODEM_TTY";
inline constexpr const char* kShimStateVariable = "QUORIX_TEST_MODEM_LINES";

// The file's contents, shared by the two processes.
struct SharedModemLines {
    std::atomic<int> program;     // TIOCM_DTR and TIOCM_RTS as the door set them
    std::atomic<int> modem;       // TIOCM_CAR, TIOCM_CTS, TIOCM_DSR and TIOCM_RNG
    std::atomic<unsigned> calls;  // modem-line ioctls the shim answered
};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace e2e
