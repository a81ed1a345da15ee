// The machine's lead over real time: how far it has run ahead in the waits before output,
// the output held back meanwhile, and real time catching up.
#include "pc/scheduler/lead.h"

#include <algorithm>

#include "pc/devices/devices.h"
#include "pc/interrupts/interrupts.h"
#include "pc/scheduler/device_service.h"
#include "pc/scheduler/scheduler.h"
#include "pc/signals/signals.h"

namespace pc::scheduler {

namespace {

// The machine time at which the first byte held back started its shift; kNever when
// nothing is held.
Micros g_held_since = kNever;

}  // namespace

void power_up_lead() { g_held_since = kNever; }

bool running_ahead() {
    const clock::Times now = clock::times();
    return now.machine > now.real;
}

void hold_output(Micros since) { g_held_since = std::min(g_held_since, since); }

void hand_over_output() {
    if (g_held_since == kNever) return;
    g_held_since = kNever;
    const std::vector<Device*>& list = devices::attached();
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->hand_over_output();
}

void hand_over_output_when_due(Micros real_now) {
    if (g_held_since <= real_now) hand_over_output();
}

void catch_up() {
    hand_over_output();
    for (clock::Times now = clock::times(); now.machine > now.real; now = clock::times()) {
        signals::act_on_pending();
        if (virtual_clock()) {
            // Real time runs on to machine time at once; what came meanwhile is taken in
            // as a real port's descriptor would have shown it.
            clock::run_virtual_time_to(now.machine);
            poll_devices(0);
        } else {
            poll_devices(now.machine - now.real);
        }
        interrupts::dispatch();
    }
}

}  // namespace pc::scheduler

namespace pc {

void before_input() {
    if (scheduler::in_service()) return;
    scheduler::catch_up();
}

}  // namespace pc
