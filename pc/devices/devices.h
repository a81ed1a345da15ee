// The machine's devices: the UARTs with their lines, the sysop's terminal, the console's
// end. A device attaches itself here; the scheduler services the attached devices when the
// program gives the machine time, and the power-down shuts them down, newest first.
#pragma once

#include <vector>

#include "pc/clock/clock.h"

namespace pc {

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
    // A second descriptor to wait on for POLLIN, which a helper thread of the device makes
    // readable when it has learnt something (a serial port's modem-line change), or -1.
    virtual int helper_fd() const { return -1; }
    // helper_fd() polled ready.
    virtual void helper_ready(Micros now) { service(now, false); }
    // Hands on what the device holds back while the machine runs ahead of real time (a
    // UART's bytes for a port that sends them at its own rate).
    virtual void hand_over_output() {}
    // Power-down, newest device first.
    virtual void shutdown() {}
};

void attach_device(Device* device);
void detach_device(Device* device);

// Powers the machine down: shuts the devices down, newest first (the sysop's terminal is
// restored there). Run once by the exit road after the program's exit steps.
void machine_shutdown();

}  // namespace pc

namespace pc::devices {

// The attached devices, oldest first. The list may change while a device is serviced.
const std::vector<Device*>& attached();
bool is_attached(const Device* device);

}  // namespace pc::devices
