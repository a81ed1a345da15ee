#include <algorithm>

#include "pc/interrupts/interrupts.h"
#include "pc/scheduler/device_service.h"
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

// The machine's wait: services devices until `until`, or until a device event when
// stop_on_event is set. Interrupts are dispatched after each round of service.
void run_until(Micros until, bool stop_on_event) {
    const std::uint64_t start_events = g_events;
    for (;;) {
        signals::act_on_pending();
        Micros now = now_us();
        scheduler::service_due(now);
        interrupts::dispatch();
        if (stop_on_event && g_events != start_events) return;
        now = now_us();
        if (now >= until) return;
        const Micros next = scheduler::next_due_before(until);
        if (virtual_clock()) {
            scheduler::poll_devices(0);
            clock::run_virtual_time_to(next);
        } else {
            scheduler::poll_devices(std::max<Micros>(0, next - now));
        }
        interrupts::dispatch();
        if (stop_on_event && g_events != start_events) return;
    }
}

}  // namespace

void delay_ms(unsigned ms) {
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
    run_until(deadline, false);
    g_events_seen = g_events;
}

void idle_ms(unsigned /*ms*/) { idle_seconds(1); }

void idle_seconds(unsigned seconds) {
    if (g_events != g_events_seen) {
        give_time();
        g_events_seen = g_events;
        g_schedule = now_us();
        return;
    }
    const Micros later = static_cast<Micros>(std::max(seconds, 1u) - 1) * 1'000'000;
    run_until(clock::next_second(now_us()) + later, true);
    g_events_seen = g_events;
    g_schedule = now_us();
}

void give_time() {
    if (scheduler::in_service() || !g_started) return;
    const Micros now = now_us();
    scheduler::service_due(now);
    if (now - scheduler::last_poll() >= 1000) scheduler::poll_devices(0);
    interrupts::dispatch();
}

void note_event() { ++g_events; }
std::uint64_t event_count() { return g_events; }

namespace scheduler {

void power_up() {
    g_schedule = 0;
    g_events = g_events_seen = 0;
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
