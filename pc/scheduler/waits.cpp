#include <algorithm>

#include "pc/interrupts/interrupts.h"
#include "pc/scheduler/device_service.h"
#include "pc/scheduler/lead.h"
#include "pc/scheduler/scheduler.h"
#include "pc/signals/signals.h"

namespace pc {

namespace {

bool g_started = false;

std::uint64_t g_events = 0;
std::uint64_t g_events_seen = 0;  // event count when the program last returned from a wait

// Real clock: the schedule point carries a sleep's overshoot into the next delay.
Micros g_schedule = 0;
constexpr Micros kScheduleSlack = 5000;

// Whether a wait may let machine time run ahead of real time (a wait before output).
enum class Pace { real_time, may_lead };

// One step of a wait, to machine time `next` from `now`: at once, running ahead, where the
// wait may lead and the lead stays within its bound (real time catching up first when it
// would not); otherwise waiting in real time, with the devices' descriptors polled meanwhile.
void step_to(Micros next, Pace pace, clock::Times now) {
    if (pace == Pace::may_lead && next > now.machine) {
        if (next - now.real > scheduler::kMaxLeadUs) {
            scheduler::catch_up();
            now = clock::times();
        }
        if (next - now.real <= scheduler::kMaxLeadUs) {
            clock::run_ahead_to(next);
            return;
        }
    }
    scheduler::hand_over_output();
    if (virtual_clock()) {
        scheduler::poll_devices(0);
        clock::run_virtual_time_to(next);
    } else {
        scheduler::poll_devices(std::max<Micros>(0, next - now.real));
    }
}

// The machine's wait: services devices until `until`, or until a device event when
// stop_on_event is set. Interrupts are dispatched after each round of service.
void run_until(Micros until, bool stop_on_event, Pace pace) {
    const std::uint64_t start_events = g_events;
    for (;;) {
        signals::act_on_pending();
        clock::Times now = clock::times();
        scheduler::hand_over_output_when_due(now.real);
        scheduler::service_due(now.machine);
        interrupts::dispatch();
        if (stop_on_event && g_events != start_events) return;
        now = clock::times();
        if (now.machine >= until) return;
        step_to(scheduler::next_due_before(until), pace, now);
        interrupts::dispatch();
        if (stop_on_event && g_events != start_events) return;
    }
}

void delay(unsigned ms, Pace pace) {
    const Micros now = now_us();
    Micros deadline;
    if (virtual_clock()) {
        deadline = now + static_cast<Micros>(ms) * 1000;
    } else {
        const Micros start =
            (g_schedule >= now - kScheduleSlack && g_schedule <= now) ? g_schedule : now;
        deadline = start + static_cast<Micros>(ms) * 1000;
    }
    g_schedule = deadline;
    run_until(deadline, false, pace);
    g_events_seen = g_events;
}

// The wait of an input or output loop: at once for an event since the last wait, else
// until the next event or the DOS clock's start of second `seconds`.
void idle(unsigned seconds, Pace pace) {
    if (g_events != g_events_seen) {
        give_time();
        g_events_seen = g_events;
        g_schedule = now_us();
        return;
    }
    const Micros later = static_cast<Micros>(std::max(seconds, 1u) - 1) * 1'000'000;
    run_until(clock::next_second(now_us()) + later, true, pace);
    g_events_seen = g_events;
    g_schedule = now_us();
}

}  // namespace

void delay_ms(unsigned ms) { delay(ms, Pace::real_time); }

void delay_before_output_ms(unsigned ms) { delay(ms, Pace::may_lead); }

void idle_ms(unsigned /*ms*/) { idle_seconds(1); }

void idle_seconds(unsigned seconds) {
    before_input();
    idle(seconds, Pace::real_time);
}

void idle_before_output_ms(unsigned /*ms*/) { idle(1, Pace::may_lead); }

void give_time() {
    if (scheduler::in_service() || !g_started) return;
    const clock::Times now = clock::times();
    scheduler::hand_over_output_when_due(now.real);
    scheduler::service_due(now.machine);
    if (now.real - scheduler::last_poll() >= 1000) scheduler::poll_devices(0);
    interrupts::dispatch();
}

void note_event() { ++g_events; }
std::uint64_t event_count() { return g_events; }

namespace scheduler {

void power_up() {
    g_schedule = 0;
    g_events = g_events_seen = 0;
    power_up_lead();
}

void start() { g_started = true; }

void wake_after_park() {
    service_every_device(now_us());
    interrupts::dispatch();
    g_events_seen = g_events;
    g_schedule = now_us();
}

}  // namespace scheduler

}  // namespace pc
