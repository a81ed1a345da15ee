// The machine's one thread of time: the waits of the program, in which the devices are
// serviced and interrupts are dispatched.
//
// The machine has one thread (a line's helper thread only wakes its waits, through a
// descriptor they poll). Hardware moves only when the program gives it time: in
// delay_ms and idle_ms, which every wait of both programs goes through, and on each port
// access and each enable() (give_time). A signal that ends the program is acted on at the
// start of each round of a wait.
//
// Machine time keeps pace with real time, with one freedom: in a wait the program makes
// before it sends (delay_before_output_ms, idle_before_output_ms) machine time may run ahead
// of real time by at most kMaxLeadUs, without waiting, so a string printed a character a
// millisecond wakes the machine once for several characters, and a port that sends at its
// own rate gets them together (the UART holds them back until then). Every look at input
// (before_input, the idle waits, every other wait) lets real time catch up first. The
// waits keep their length in machine time exactly; only when real time is waited for
// changes.
#pragma once

#include <cstdint>

#include "pc/clock/clock.h"

namespace pc {

// Waits exactly ms milliseconds, servicing devices meanwhile. Deadlines run on from one
// wait to the next, so a thousand 1 ms waits take one second. At its end real time has
// reached machine time.
void delay_ms(unsigned ms);

// The same wait, made before the program sends (the millisecond before each character):
// machine time may run ahead of real time by the machine's bound instead of waiting.
void delay_before_output_ms(unsigned ms);

// The wait of an input loop: returns at the first event that could change what the loop
// looks at (a device event, a local key, the DOS clock's next second), or at once when
// such an event happened since the program last waited. ms is the pass length the loop
// was written for; the wait may be longer while nothing happens. Being a look at input, it
// lets real time catch up first.
void idle_ms(unsigned ms);

// The same wait for a loop that knows when it next has something to do with the clock:
// it returns at the first event, or when the DOS clock reaches the start of its
// `seconds`-th next second (1: the next second), whichever comes first.
void idle_seconds(unsigned seconds);

// idle_ms for a loop that waits to send (a driver waiting for room in its transmit ring):
// machine time may run ahead of real time by the machine's bound to the next event.
void idle_before_output_ms(unsigned ms);

// The program is about to look at its input (a key or a received byte waiting, the
// carrier, a receive ring it empties): what has come by now is taken in first, so the
// program sees what it would have seen had the machine never run ahead.
void before_input();

// Gives the hardware time without waiting (port access, enable()).
void give_time();

// Called by devices when something the program can see has changed (a byte received or
// sent, a modem line, a key). Wakes idle_ms.
void note_event();
std::uint64_t event_count();

}  // namespace pc

namespace pc::scheduler {

// How far machine time may run ahead of real time in a wait before output.
inline constexpr Micros kMaxLeadUs = 10'000;

// Whether machine time is ahead of real time now.
bool running_ahead();

// Lets real time catch up with machine time: hands over held output, then waits (servicing
// the devices as their descriptors get ready) until real time has reached machine time.
void catch_up();

// A device holds output back from machine time `since` (the start of the first held
// byte's shift): it is handed over before the machine next waits in real time or looks at
// input, and at the latest when real time reaches `since`.
void hold_output(Micros since);
// Every device's held output, handed over now.
void hand_over_output();
// Hands held output over when real time (real_now) has reached the first held byte's start.
void hand_over_output_when_due(Micros real_now);

// Power-up: no events, nothing held back, the schedule at machine time 0; give_time gives
// nothing until the machine has started.
void power_up();
// The end of the machine's power-up: from now on the hardware is given time.
void start();

// The program was parked (DOS Exec) while nothing of the machine moved: every device gets
// a service, so what moved on a line meanwhile shows at once, pending interrupts are
// dispatched, and the program's waits go on from here as from any other wait.
void wake_after_park();

}  // namespace pc::scheduler
