// The rounds of device service inside the machine's waits.
#pragma once

#include "pc/clock/clock.h"

namespace pc::scheduler {

// Whether a round of service is running (a device that gives the machine time from its
// service gets none again).
bool in_service();

// Services the devices whose next_due has come.
void service_due(Micros now);

// Polls the devices' descriptors (and the signals' wake-up) for at most timeout_us and
// services the ready ones.
void poll_devices(Micros timeout_us);
// The real time of the last poll.
Micros last_poll();

// Services every device, due or not.
void service_every_device(Micros now);

// The earliest next_due of the devices, or `until` when none is earlier.
Micros next_due_before(Micros until);

}  // namespace pc::scheduler
