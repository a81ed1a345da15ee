// The machine's clock: machine time since power-up, and the DOS clock's date and time.
//
// Machine time follows real time: the host's monotonic time, or under the virtual clock (the
// tests) a real time of its own that stands still until the machine's waits move it on, so a
// wait of seconds takes no time at all. Machine time never falls behind real time, and may
// run ahead of it by a few milliseconds while the program only writes (the machine's lead,
// scheduler.h); it never goes back. The DOS clock is the host's local time, or the virtual
// clock's own date and time, which runs on with machine time.
#pragma once

#include <cstdint>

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

// Machine time in microseconds since power-up (monotonic; virtual in test mode): real time,
// or the point the machine has run ahead to, whichever is later.
Micros now_us();
bool virtual_clock();

// The DOS clock: the host's local time, or the virtual clock.
DateTime wall_time();
// Sets the virtual clock's date and time (tests only; ignored with the real clock).
void set_wall_time(const DateTime& when);

}  // namespace pc

// What the machine's own parts do with the clock.
namespace pc::clock {

// Power-up: machine time starts at 0; with the virtual clock, the DOS clock at `start`.
void power_up(bool virtual_time, const DateTime& start);

// Real time since power-up, the time the machine keeps pace with: the host's monotonic
// time, or under the virtual clock the time the machine's waits have run to.
Micros real_time_us();

// Machine time and real time from one reading of the clock.
struct Times {
    Micros machine;
    Micros real;
};
Times times();

// The host's monotonic time since power-up, also under the virtual clock (a grace period
// for a child program runs in the host's time).
Micros host_time_us();

// Under the virtual clock, real time (and machine time with it) moves on to `when` (never
// back); nothing happens with the real clock, whose real time moves by itself.
void run_virtual_time_to(Micros when);

// Machine time moves on to `when` (never back) while real time stays where it is: the
// machine runs ahead. The scheduler bounds how far.
void run_ahead_to(Micros when);

// The machine time at which the DOS clock next starts a whole second, seen from `now`.
Micros next_second(Micros now);

}  // namespace pc::clock
