// The machine's one thread of time: the waits of the program, in which the devices are
// serviced and interrupts are dispatched.
//
// The machine has one thread. Hardware moves only when the program gives it time: in
// delay_ms and idle_ms, which every wait of both programs goes through, and on each port
// access and each enable() (give_time). A signal that ends the program is acted on at the
// start of each round of a wait.
#pragma once

#include <cstdint>

#include "pc/clock/clock.h"

namespace pc {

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

}  // namespace pc

namespace pc::scheduler {

// Power-up: no events, the schedule at machine time 0; give_time gives nothing until the
// machine has started.
void power_up();
// The end of the machine's power-up: from now on the hardware is given time.
void start();

// The program was parked (DOS Exec) while nothing of the machine moved: every device gets
// a service, so what moved on a line meanwhile shows at once, pending interrupts are
// dispatched, and the program's waits go on from here as from any other wait.
void wake_after_park();

}  // namespace pc::scheduler
