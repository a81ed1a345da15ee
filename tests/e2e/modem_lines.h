// The modem lines of a pseudo-terminal, for tests: a pty has none, so a test-only library
// (modem_lines_shim.cpp, loaded into the door with LD_PRELOAD) answers the door's
// modem-line ioctls on the pty from a small file that the far side maps too. The door's
// DTR and RTS land there, and the far side, which plays the modem, puts DCD, CTS, DSR and
// RI there (set_modem_lines), which wakes a TIOCMIWAIT of the door's as a serial driver's
// interrupt does.
#pragma once

#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace e2e {

// The environment the shim reads: the device whose modem lines it plays, and the file.
inline constexpr const char* kShimTtyVariable = "QUORIX_TEST_MODEM_TTY";
inline constexpr const char* kShimStateVariable = "QUORIX_TEST_MODEM_LINES";

// The file's contents, shared by the two processes.
struct SharedModemLines {
    std::atomic<int> program;     // TIOCM_DTR and TIOCM_RTS as the door set them
    std::atomic<int> modem;       // TIOCM_CAR, TIOCM_CTS, TIOCM_DSR and TIOCM_RNG
    std::atomic<unsigned> calls;  // modem-line ioctls the shim answered
    std::atomic<unsigned> reads;  // of them, TIOCMGET
    std::atomic<unsigned> waits;  // TIOCMIWAIT calls begun
    // The errno TIOCMIWAIT fails with at once, as on a port whose driver cannot wait for
    // changes (some USB adapters); 0: it waits for a change, as a serial driver does.
    std::atomic<int> wait_error;
    // TIOCMIWAIT returns at once without a change, as a broken driver's might.
    std::atomic<bool> wait_returns_at_once;
    // The interrupt counters of DCD, DSR, CTS and RI changes (TIOCGICOUNT).
    std::atomic<int> dcd_changes, dsr_changes, cts_changes, ri_changes;
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(sizeof(std::atomic<int>) == sizeof(int));

// Sets the modem's lines, counts each line that changed, and wakes every TIOCMIWAIT waiting
// on the file (a futex on `modem`, shared between the processes).
inline void set_modem_lines(SharedModemLines& lines, int bits) {
    const int old = lines.modem.exchange(bits);
    const int changed = old ^ bits;
    if (changed == 0) return;
    if ((changed & TIOCM_CAR) != 0) lines.dcd_changes.fetch_add(1);
    if ((changed & TIOCM_DSR) != 0) lines.dsr_changes.fetch_add(1);
    if ((changed & TIOCM_CTS) != 0) lines.cts_changes.fetch_add(1);
    if ((changed & TIOCM_RNG) != 0) lines.ri_changes.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<int*>(&lines.modem), FUTEX_WAKE, INT_MAX, nullptr, nullptr,
            0);
}

}  // namespace e2e
