// The virtual PC: its settings, its power-up and shutdown, and its one thread of time.
//
// The machine has one thread. Hardware moves only when the program gives it time: in
// delay_ms and idle_ms, which every wait of both programs goes through, and on each port
// access and each enable() (give_time). Devices (UARTs with their lines, the sysop's
// terminal, scripted test peers) attach themselves here and are serviced from those calls.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

using Micros = std::int64_t;
inline constexpr Micros kNever = INT64_MAX;

// A calendar date and time of day as DOS reports it.
struct DateTime {
    int year = 1992;
    int month = 3;
    int day = 7;
    int hour = 10;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int day_of_week = 0;  // 0 = Sunday, filled in by wall_time()
};

enum class ConsoleKind { tty, headless };
enum class VideoKind { color, mono };

struct Settings {
    std::map<char, std::string> drives;  // 'C' -> host directory; empty: C: is "/"
    std::array<std::string, 4> com;      // COM1..COM4 wiring ("" = no UART)
    ConsoleKind console = ConsoleKind::headless;
    VideoKind video = VideoKind::color;
    std::string screen_dump;  // file for the final screen, "" = none
    // A host file that gets the exit code as the DOS batch line "SET QUORIX=N" at every
    // end, for hosts that cannot take an exit code back (a DOS emulator's host-exec); ""
    // = none.
    std::string result_file;
    bool virtual_clock = false;  // tests: time advances without sleeping
    DateTime virtual_start;      // the virtual clock's date and time at power-up
};

// The settings from QUORIX_* environment variables. Writes a message to stderr and
// exits with 255 for a setting it cannot use.
Settings settings_from_environment();

// Power-up: sets up memory, the BIOS data area, the drives, the UARTs and their lines,
// the console, signal handling and the exit road. Called once, before the program runs.
void boot(const Settings& settings);
const Settings& settings();
bool booted();

// Runs the program's main routine; a return from it ends the program with code 0.
[[noreturn]] void run_program(void (*program)());

// ---- Time ----

// Machine time in microseconds since power-up (monotonic; virtual in test mode).
Micros now_us();
bool virtual_clock();

// The DOS clock: the host's local time, or the virtual clock.
DateTime wall_time();
// Sets the virtual clock's date and time (tests only; ignored with the real clock).
void set_wall_time(const DateTime& when);

// Waits exactly ms milliseconds, servicing devices meanwhile. Deadlines run on from one
// wait to the next, so a thousand 1 ms waits take one second.
void delay_ms(unsigned ms);

// The wait of an input loop: returns at the first event that could change what the loop
// looks at (a device event, a local key, the DOS clock's next second), or at once when
// such an event happened since the program last waited. ms is the pass length the loop
// was written for; the wait may be longer while nothing happens.
void idle_ms(unsigned ms);

// The same wait for a loop that knows when it next has something to do with the clock:
// it returns at the first event, or when the DOS clock reaches the start of its
// `seconds`-th next second (1: the next second), whichever comes first.
void idle_seconds(unsigned seconds);

// Gives the hardware time without waiting (port access, enable()).
void give_time();

// Called by devices when something the program can see has changed (a byte received or
// sent, a modem line, a key). Wakes idle_ms.
void note_event();
std::uint64_t event_count();

// ---- Devices ----

class Device {
public:
    virtual ~Device() = default;
    // A descriptor to wait on for input, or -1.
    virtual int wait_fd() const { return -1; }
    // POLLIN, or POLLIN | POLLOUT while output is pending.
    virtual short wait_events() const;
    // The machine time at which the device next needs service, or kNever.
    virtual Micros next_due() const { return kNever; }
    // Does whatever is due at now; readable is true when wait_fd() polled ready.
    // May be called when nothing is due.
    virtual void service(Micros now, bool readable) = 0;
    // Power-down, newest device first.
    virtual void shutdown() {}
};

void attach_device(Device* device);
void detach_device(Device* device);

// ---- DOS Exec: the wait for a child program ----

// A descriptor to watch, with the poll events wanted (POLLIN, POLLOUT).
struct WaitFd {
    int fd;
    short events;
};

// What goes on while the program is parked in DOS Exec: the lent line's pump, the child's
// error stream. Nothing else of the machine moves then.
class ChildWatch {
public:
    virtual ~ChildWatch() = default;
    // Descriptors whose readiness is a reason to call service().
    virtual void wait_fds(std::vector<WaitFd>* fds) const { (void)fds; }
    // The machine time at which service() is next due, or kNever.
    virtual Micros next_due() const { return kNever; }
    // Does whatever is ready or due; called on every wake-up of the wait.
    virtual void service(Micros now) { (void)now; }
    // The child has ended: the watch finishes (takes the child's last output) and gives
    // back what it borrowed. Called once, before wait_for_child returns or the exit road
    // runs.
    virtual void child_ended() {}
};

// How long a child has to end after the SIGTERM that the machine passes on to it, before
// it is killed.
inline constexpr int kChildTermGraceMs = 5000;

// The wait of DOS Exec: returns the wait status (as waitpid gives it) once the child
// process pid has ended. The program is parked meanwhile: no device is serviced, no
// interrupt is dispatched and no clock check runs; only the watch is served (under the
// virtual clock, machine time runs on to the watch's next deadline whenever the child has
// nothing to say for a millisecond of real time). A signal that ends the program (SIGINT,
// SIGTERM, SIGHUP) is passed on to the child as SIGTERM; when the child has ended (killed
// after kChildTermGraceMs), the watch is told and the program takes the exit road with 255.
int wait_for_child(int pid, ChildWatch& watch);

// Powers the machine down: shuts the devices down, newest first (the sysop's terminal is
// restored there). Run once by the exit road after the program's exit steps.
void machine_shutdown();

// A line the sysop must be able to read after the program has ended: an error the program
// logs, a machine setting or a port that cannot be used. It goes to standard error at once,
// unless standard error is the terminal the sysop's screen is drawn on: there it would be
// lost under the screen, so it is kept and printed as soon as the terminal is given back
// (below the program's final screen).
void console_message(std::string_view text);
// The messages kept that way, taken and no longer kept (the console prints them itself when
// it gives the terminal back, by releasing the hold).
std::vector<std::string> take_console_messages();
// Whether messages are kept for the end of the program.
bool console_messages_held();
void set_console_messages_held(bool held);

// Writes the exit code to the result file, whole (a temporary file renamed into place), so a
// reader never meets half a line. Async-signal-safe; nothing happens without a result file.
void write_result_file(int exit_code);

// An async-signal-safe function that puts the sysop's terminal back as it was; used when
// the process must leave without the exit road (a crash, a second signal).
void set_emergency_restore(void (*restore)());

// Power-up steps of the machine's parts, called by boot() in this order.
namespace dos {
void power_up(const Settings& settings);
}
namespace video {
void power_up(const Settings& settings);
}
namespace hw {
void power_up(const Settings& settings);
}

}  // namespace pc
